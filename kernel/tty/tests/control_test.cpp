#include "tty_fixture.h"
