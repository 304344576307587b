// The card models by card type, as the pages name them, and the serial word as they show it.
#include <string>

#include "vorns_control.h"

// The position of a row is its card type; nothing in the row repeats the number except the comment
// behind it. A row inserted or removed in the middle would therefore shift the name of every later
// type, while the type lists in card_kinds.cpp would still use the old numbers. New models belong
// at the end, together with a higher vornCardModels. The compiler refuses more rows than that
// number but accepts fewer, and the rows left out would then have a null name.
const vornCardModel CardProperties[vornCardModels] = {
    {"BRI 2-channel card, ISA"},                            // 0
    {"BRI 2-channel card"},                                 // 1
    {"PRI 30-channel card"},                                // 2
    {"BRI 2-channel card, PC card"},                        // 3
    {"BRI 2-channel card, USB"},                            // 4
    {"BRI 2-channel card, ISA, second series"},             // 5
    {"BRI 2-channel card, PCI, second series"},             // 6
    {"BRI 4-channel card, ISA"},                            // 7
    {"BRI 4-channel card, PCI"},                            // 8
    {"BRI 8-channel card, ISA"},                            // 9
    {"BRI 8-channel card, PCI"},                            // 10
    {"PRI 30-channel card, ISA"},                           // 11
    {"PRI 30-channel card, ISA, second series"},            // 12
    {"BRI 2-channel card, CompactPCI"},                     // 13
    {"BRI 8-channel card, CompactPCI"},                     // 14
    {"BRI 2-channel card, low profile"},                    // 15
    {"BRI 2-channel card, third series"},                   // 16
    {"BRI 2-channel server card"},                          // 17
    {"BRI 2-channel server card, second series"},           // 18
    {"BRI 2-channel modem card"},                           // 19
    {"BRI 2-channel fax card"},                             // 20
    {"BRI 2-channel card, first series"},                   // 21
    {"BRI 4-port card, first series"},                      // 22
    {"PRI 30-channel card, first series"},                  // 23
    {"PRI 30-channel card, second series"},                 // 24
    {"PRI 23-channel card"},                                // 25
    {"BRI 2-channel card, fourth series"},                  // 26
    {"BRI 2-channel modem card, second series"},            // 27
    {"BRI 2-channel fax card, second series"},              // 28
    {"BRI 2-channel voice card"},                           // 29
    {"BRI 2-channel voice card, second series"},            // 30
    {"BRI 4-channel server card"},                          // 31
    {"BRI 8-channel server card"},                          // 32
    {"BRI 2-channel card, PC card, second series"},         // 33
    {"BRI 2-channel card, USB, second series"},             // 34
    {"BRI 2-channel card, CompactPCI, second series"},      // 35
    {"BRI 8-channel card, CompactPCI, second series"},      // 36
    {"BRI 2-channel card, 3.3 volt PCI"},                   // 37
    {"BRI 4-channel card, 3.3 volt PCI"},                   // 38
    {"BRI 8-channel card, 3.3 volt PCI"},                   // 39
    {"BRI 2-channel card, fifth series"},                   // 40
    {"BRI 2-channel modem card, third series"},             // 41
    {"BRI 2-channel fax card, third series"},               // 42
    {"PRI 30-channel card, PCI-X"},                         // 43
    {"BRI 2-channel card, sixth series"},                   // 44
    {"BRI 4-channel card, second series"},                  // 45
    {"BRI 8-channel card, second series"},                  // 46
    {"BRI 2-channel voice card, third series"},             // 47
    {"BRI 2-channel card, embedded"},                       // 48
    {"BRI 4-channel card, embedded"},                       // 49
    {"BRI 8-channel card, embedded"},                       // 50
    {"BRI 2-channel card, seventh series"},                 // 51
    {"BRI 4-port card"},                                    // 52
    {"BRI 4-port card with NT mode"},                       // 53
    {"PRI 60-channel card"},                                // 54
    {"BRI 8-port card with NT mode"},                       // 55
    {"PRI 30-channel card, third series"},                  // 56
    {"BRI 2-channel card, eighth series"},                  // 57
    {"BRI 4-channel card, third series"},                   // 58
    {"BRI 8-channel card, third series"},                   // 59
    {"BRI 2-channel card with NT mode"},                    // 60
    {"BRI 2-channel modem card, fourth series"},            // 61
    {"BRI 2-channel fax card, fourth series"},              // 62
    {"BRI 2-channel card with NT mode, PCI Express"},       // 63
    {"BRI 2-channel card, ninth series"},                   // 64
    {"BRI 4-channel card, fourth series"},                  // 65
    {"BRI 8-channel card, fourth series"},                  // 66
    {"BRI 2-channel voice card, fourth series"},            // 67
    {"BRI 2-channel server card, third series"},            // 68
    {"BRI 4-channel server card, second series"},           // 69
    {"PRI 30-channel card, PCI Express"},                   // 70
    {"PRI 60-channel card, PCI Express"},                   // 71
    {"PRI 120-channel card, PCI Express"},                  // 72
    {"PRI 23-channel card, PCI Express"},                   // 73
    {"PRI 46-channel card, PCI Express"},                   // 74
    {"PRI 92-channel card, PCI Express"},                   // 75
    {"BRI 2-channel card, PCI Express"},                    // 76
    {"Analogue 4-port card"},                               // 77
    {"Analogue 8-port card"},                               // 78
    {"BRI 4-channel card, PCI Express"},                    // 79
    {"BRI 8-channel card, PCI Express"},                    // 80
    {"BRI 2-channel modem card, PCI Express"},              // 81
    {"BRI 2-channel fax card, PCI Express"},                // 82
    {"BRI 2-channel voice card, PCI Express"},              // 83
    {"BRI 2-channel server card, PCI Express"},             // 84
    {"BRI 4-channel server card, PCI Express"},             // 85
    {"BRI 8-channel server card, PCI Express"},             // 86
    {"BRI 2-channel card with NT mode, second series"},     // 87
    {"BRI 4-port card with NT mode, PCI Express"},          // 88
    {"Analogue 4-port card, PCI Express"},                  // 89
    {"Analogue 8-port card, PCI Express"},                  // 90
};

// Takes any number, including the -1 that vorns_get_card() returns when no card answers, and gives
// a text in each case, so a caller can show the result without checking the type first. The result
// is a string of its own, because the text for an unknown type is put together on each call and
// has no row to point to.
std::string vorn_card_model_name(int card_type) {
  // Both ends are checked because the type is used directly as an index. The last valid type is
  // 90, "Analogue 8-port card, PCI Express"; 91 already equals vornCardModels and goes on to the
  // line below. The name is turned into a std::string here, which must not be done with a null
  // pointer, so each row needs a name.
  if (card_type >= 0 && card_type < vornCardModels) return CardProperties[card_type].name;
  // Keeps the number visible, so that a card newer than the table can still be identified: type 95
  // gives "Unknown card type 95".
  return "Unknown card type " + std::to_string(card_type);
}

// Both parts are decimal and without leading zeros. The word 0x02012345 has the low part 0x012345,
// which is 74565, and the high part 2, so it is shown as "74565-2"; the word 0x00012345 is shown
// as "74565" alone. The word 0 gives "0", never an empty text.
std::string vorn_serial_text(unsigned int word) {
  // The mask removes the high 8 bits, which would otherwise swell the number; what remains is at
  // most 16777215.
  std::string text = std::to_string(word & 0xFFFFFF);
  // The word is unsigned, so the shift brings in zeros and the suffix lies between 1 and 255, even
  // when the top bit is set: 0xFF000001 gives "1-255". A high part of 0 adds no suffix, so the
  // text alone does not tell it from a word without a port.
  if ((word >> 24) != 0) text += "-" + std::to_string(word >> 24);
  return text;
}
