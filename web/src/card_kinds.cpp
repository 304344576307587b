#include "card_kinds.h"

int vorn_is_multiport_adapter(int card_type) {
  switch (card_type) {
    case 22:
    case 52:
    case 53:
    case 55:
    case 88:
      return 1;
    default:
      return 0;
  }
}
