/* What the bearer capability and the low layer compatibility share: octets 4 to 7 and the choice
 * of the octet 5b layout by the layer 1 protocol of octet 5. */
#pragma once

#include "dchan/ie_base.h"

class CIE_Service_Base : public CIE_Base {
 protected:
  explicit CIE_Service_Base(unsigned short identifier) : CIE_Base(identifier) {}

  /* Octets 4, 4a and 4b. */
  void AddTransferLines();
  /* Octet 5, 5a and the V.110/X.30 octet 5b; records where they lie. */
  void AddLayer1Lines();
  /* The V.120 octet 5b follows the V.110 one; records where it lies. */
  void MarkV120Line() { v120_line = Inf_Stack.size() - 1; }
  /* Octet 6 (layer 2) or 7 (layer 3): the layer's protocol and identificator. */
  void AddLayerProtocolLine(unsigned short layer, ValueTable protocols, bool ends_group);

  /* The walk with the layer 1 choice, then the length limit. */
  int TranslateService(unsigned short identifier, std::ostream& out, int length_limit, const char* length_error);

  std::size_t ChooseLine(std::size_t line, unsigned short octet) override;
  void AfterLoad(std::size_t line, CInform_Line& work) override;

 private:
  static constexpr unsigned short kRateAdaptionV110 = 1;
  static constexpr unsigned short kRateAdaptionV120 = 8;
  std::size_t LayerChoice(std::size_t line, unsigned short octet) const;

  // First line of the octet of each layer, by layer identificator (index 0 unused).
  std::size_t layer_lines[4] = {};
  std::size_t v110_line = 0;
  std::size_t v120_line = 0;
  unsigned short layer1_protocol = 0;
};
