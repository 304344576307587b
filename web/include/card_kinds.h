// What a card type says of the card.
#pragma once

// 1 when one card of this type carries several adapters (its ports), else 0.
int vorn_is_multiport_adapter(int card_type);
