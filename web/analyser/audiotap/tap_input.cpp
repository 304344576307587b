/*
 * Hands out the trace one character at a time: Step keeps the next character in current and
 * refills the block when the cursor reaches the NUL behind it. The token and number methods test
 * current before stepping, so the delimiter that ends a token stays for the next call.
 */
#include "tap_input.h"

#include <climits>

static bool is_delimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

vornTapInput::vornTapInput(std::FILE* file) : file(file), text(block) { text[block_size] = 0; }

void vornTapInput::OpenInput() {
  // Placing the cursor on the sentinel makes this Step read the first block.
  cursor = block_size;
  Step();
}

void vornTapInput::InputRefill() {
  size_t n = std::fread(text, 1, block_size, file);
  // A short read puts the NUL before the sentinel, so Step finds the end there and stays on it.
  text[n] = 0;
  cursor = 0;
}

// A NUL at the sentinel asks for the next block; any other NUL is the end, which is never passed.
void vornTapInput::Step() {
  if (text[cursor] == 0 && cursor == block_size) InputRefill();
  current = static_cast<char>(text[cursor]);
  if (current != 0) cursor++;
}

void vornTapInput::InputSkipSpaces() {
  while (current == ' ' || current == '\t' || current == '\r') Step();
}

void vornTapInput::InputSkipField() {
  while (!is_delimiter(current)) Step();
}

void vornTapInput::InputGetString(char* buf, int size) {
  if (size <= 0) return;
  int length = 0;
  while (length < size - 1 && !is_delimiter(current)) {
    buf[length++] = current;
    Step();
  }
  buf[length] = 0;
}

int vornTapInput::InputGetInt(int* value) {
  if (current < '0' || current > '9') return 0;
  int result = 0;
  bool fits = true;
  for (; current >= '0' && current <= '9'; Step()) {
    int digit = current - '0';
    // After 214748364 the digit 7 still passes (2147483640 / 10 = 214748364) and 8 does not. The
    // remaining digits are consumed all the same.
    if (result > (INT_MAX - digit) / 10) fits = false;
    if (fits) result = result * 10 + digit;
  }
  if (!fits || !is_delimiter(current)) return 0;
  *value = result;
  return 1;
}

int vornTapInput::InputGetWord(unsigned short* value) {
  int digit = hex_digit(current);
  if (digit < 0) return 0;
  unsigned result = 0;
  do {
    result = result * 16 + digit;
    Step();
    digit = hex_digit(current);
  } while (digit >= 0 && result <= 0xFFF);
  // A fifth significant digit ends the loop too: 12345 leaves 5 as current and is refused, while
  // 0001F reads as 1F.
  if (!is_delimiter(current)) return 0;
  *value = static_cast<unsigned short>(result);
  return 1;
}

void vornTapInput::InputNextLine() {
  while (current != '\n' && current != 0) Step();
  if (current == '\n') Step();
}
