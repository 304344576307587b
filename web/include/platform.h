// The platform classes every part of vorn_httpd builds on.
#pragma once
#include "vorn_array.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"
#include "vorn_settings.h"
