/* One bit field of an octet template: where its bits lie, how its value is named, and how the
 * field part of a decoded line is printed. */
#pragma once

#include <ostream>
#include <cstddef>

#include "dchan/value_table.h"

/* How a field without a value table shows its value. */
enum InformFormat : unsigned short {
  FORMAT_NAME_ONLY = 0,
  FORMAT_DECIMAL = 1,
  FORMAT_CHARACTER = 2,
  FORMAT_UNKNOWN = 3,
};

class CInform_Field {
 public:
  CInform_Field(const char* name, unsigned short bits, unsigned short position,
                const _TInf_Value_tag* table, unsigned short count, unsigned short format);

  /* Cuts this field's value out of a 16-bit octet cell. */
  void Extract(unsigned short octet);

  /* The matching row's text, or "Unknown"; nothing without a table. */
  void GetReadValue(std::ostream& out) const;

  const char* Name() const { return name; }
  /* Names longer than kNameCapacity - 1 characters are cut. */
  void SetName(const char* text);
  unsigned short Value() const { return value; }
  void SetValue(unsigned short v) { value = v; }
  unsigned short Bits() const { return bits; }
  unsigned short Position() const { return position; }
  void SetTable(ValueTable rows);
  void SetFormat(unsigned short f) { format = f; }

  friend std::ostream& operator<<(std::ostream& out, const CInform_Field& field);

 private:
  static constexpr std::size_t kNameCapacity = 100;
  // Held in place so that the working copies made for every printed octet allocate nothing.
  char name[kNameCapacity];
  unsigned short value = 0;
  unsigned short bits;
  unsigned short position;
  const _TInf_Value_tag* table;
  unsigned short count;
  unsigned short format;
};

std::ostream& operator<<(std::ostream& out, const CInform_Field& field);
