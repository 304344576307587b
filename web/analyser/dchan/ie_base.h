/* Base of the information-element decoders: the message octets an element is read from, the
 * octet templates, and the octet-group walk that the elements with extension bits share. */
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "dchan/bounded_cursor.h"
#include "dchan/inform_line.h"

/* Result of an element decoder's Translate. */
enum ElementResult : int {
  ELEMENT_NOT_MINE = 0,
  ELEMENT_PRINTED = 1,
  ELEMENT_PRINTED_WITH_ERROR = -1,
};

class CIE_Base {
 public:
  virtual void Construct_Inf_Stack() = 0;
  virtual ~CIE_Base() = default;
  virtual int Translate(unsigned short identifier, std::ostream& out, unsigned short size) = 0;

  /* What the decoder loop sets before each offer: the whole message, the index of the element's
   * identifier octet and its number of contents octets. */
  void Offer(const unsigned short* data, int count, int position, int length);

  const unsigned short* Data = nullptr;
  int Count = 0;
  int Position = 0;
  int Length = 0;
  unsigned short Identifier;
  std::vector<CInform_Line> Inf_Stack;

 protected:
  explicit CIE_Base(unsigned short identifier) : Identifier(identifier) {}
  CIE_Base(const CIE_Base&) = default;
  CIE_Base& operator=(const CIE_Base&) = default;

  /* The whole message, bounded by Count. */
  OctetCursor Message() const;
  /* The element's contents octets: Length octets after the identifier and length octets, cut to
   * the message. */
  OctetCursor Contents() const;

  /* Adds an empty template line and returns it for its fields. */
  CInform_Line& AddLine();
  /* Marks the last added line as part of an octet group: its extension bit preset is 1 where the
   * octet ends its group, 0 where further octets of the group may follow. */
  void EndsGroup(bool ends);
  bool IsGroupLine(std::size_t line) const;
  bool Preset(std::size_t line) const;

  /* Prints one octet through a working copy of a template line, leaving the template as it is. */
  void PrintOctet(const CInform_Line& line, std::size_t index, unsigned short octet, std::ostream& out) const;
  int OctetNumber(std::size_t index) const { return static_cast<int>(index) - Position + 1; }

  /* Octet-group walk over the contents. Returns ELEMENT_PRINTED when it ran out of octets or
   * template lines, ELEMENT_PRINTED_WITH_ERROR after an error (its line already written). */
  int WalkGroups(OctetCursor& octets, std::ostream& out);

  /* Hooks of the walk. The line to read the next octet with (the walk is at `line`), or kStopWalk
   * to end the element in error without a line. */
  static constexpr std::size_t kStopWalk = static_cast<std::size_t>(-1);
  virtual std::size_t ChooseLine(std::size_t line, unsigned short /*octet*/) { return line; }
  /* Called with the working copy after an octet was loaded into it, before it is printed. */
  virtual void AfterLoad(std::size_t /*line*/, CInform_Line& /*work*/) {}
  /* The line after `line` once its octet was printed; `group_ended` is the octet's extension bit. */
  virtual std::size_t NextLine(std::size_t line, bool group_ended) const;

  /* Translate of the elements whose first contents octet is read with line 0 (after
   * AfterLoad(0, ...)) and every further one with line 1. */
  int TranslateHeadThenRepeat(unsigned short identifier, std::ostream& out);

  /* "\t\t\t" + text + newline, and the error result. */
  static int WriteError(std::ostream& out, const char* text);
  /* Whether the element is this class's, as the first step of every element's Translate. */
  bool IsMine(unsigned short identifier) const { return identifier == Identifier; }

 private:
  std::vector<signed char> presets;  // per line: -1 outside groups, else the preset
};

/* Shared tables of the element decoders. */
extern const _TInf_Value_tag IF_ExtBit[2];
extern const _TInf_Value_tag IF_Coding_Standart[4];
extern const _TInf_Value_tag IF_Spare[1];
extern const _TInf_Value_tag IF_Protocol_Discriminator[1];
extern const _TInf_Value_tag IF_Location[8];

/* The extension bit that closes most octets. */
void AddExtensionBit(CInform_Line& line);
