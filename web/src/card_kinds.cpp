/*
 * Sorts card types into kinds by looking the number up in fixed lists, giving 1 when listed and 0
 * otherwise. A type may be of several kinds, as 22 is, and an unlisted number such as -1 is of
 * none.
 */
#include "card_kinds.h"

#include <algorithm>
#include <initializer_list>

static int among(int card_type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), card_type) != types.end() ? 1 : 0;
}

int vorn_is_multiport_adapter(int card_type) { return among(card_type, {22, 52, 53, 55, 88}); }

int vorn_is_pri_adapter(int card_type) {
  return among(card_type, {23, 24, 25, 43, 54, 56, 70, 71, 72, 73, 74, 75});
}

int vorn_is_analog_adapter(int card_type) { return among(card_type, {77, 78, 89, 90}); }

int vorn_is_nt_mode_supported(int card_type) {
  return among(card_type, {23, 24, 25, 43, 53, 54, 55, 56, 60, 63, 70, 71, 72, 73, 74, 75, 87, 88});
}

int vorn_is_frozen_adapter(int card_type) { return among(card_type, {21, 22, 23, 52}); }
