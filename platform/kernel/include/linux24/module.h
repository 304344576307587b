/* Module entry points and parameters. A module defines init_module and cleanup_module; they
 * are the only symbols it exports. */
#pragma once

#pragma GCC visibility push(default)
extern "C" {
int init_module(void);
void cleanup_module(void);

/* Records a parameter of the module being loaded; insmod sets it from "name=value".
 * type "i" is an int, "s" a char* (the loader keeps the string). */
void vorn_module_param(const char* name, const char* type, void* address);
}
#pragma GCC visibility pop

struct vorn_module_param_registrar {
  vorn_module_param_registrar(const char* name, const char* type, void* address) {
    vorn_module_param(name, type, address);
  }
};

#define MODULE_PARM(var, type) \
  static vorn_module_param_registrar var##_module_param(#var, type, &var)
#define MODULE_DESCRIPTION(text)
#define MODULE_AUTHOR(text)
#define MODULE_LICENSE(text)
