#include "kova_fixture.h"
