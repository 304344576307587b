// What a card type says of the card (1 or 0).
#pragma once

// One card of this type carries several adapters (its ports).
int vorn_is_multiport_adapter(int card_type);
int vorn_is_pri_adapter(int card_type);
int vorn_is_analog_adapter(int card_type);
int vorn_is_nt_mode_supported(int card_type);
// The adapter list shows these types as frozen.
int vorn_is_frozen_adapter(int card_type);
