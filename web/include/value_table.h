// The TYPE table of storage.ini: the one place where value classes are chosen.
#pragma once
#include "value.h"

// The texts of one VALUE block as the reader hands them to a class.
struct vornValueBlock {
  const char* name;
  const char* cfg;
  const char* defaultText;
  _vornValueMethod method;
  const char* path;
  const char* limit = "";    // LIMIT=, what a setting's form may submit; "" for none
  const char* adapter = "";  // ADAPTER=, the kind of adapter a setting belongs to; "" for any
};

struct vornValueClass {
  const char* type;
  vornValue* (*create)(const vornValueBlock& block);
};

// Rows in any order, ended by a row whose type is null; each program links one table.
extern const vornValueClass vornValueClasses[];

// The class of a TYPE text, or null.
const vornValueClass* vornFindValueClass(const char* type);
