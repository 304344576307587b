// Page values that run the installation's scripts: support data, the configurator, starting and
// stopping the card software, a command typed by the administrator, an adapter restart and the
// system update. Each acts only on a submit of its form, never on a page view.
#pragma once
#include "value.h"
#include "value_table.h"

// Gives the submitted words, each as one single-quoted shell word, to the support command.
class vornValueSupport : public vornValue {
 public:
  vornValueSupport(const char* cfg, const char* name, const char* command, const char* resultFile);
  ~vornValueSupport() override;
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace&, vornMemoryFile&, int) override {}
  // 0 when the command ran and left a result of more than 15 bytes, else -1.
  int ExecuteValue(const vornNamespace& ns, int argument) override;

 private:
  char* command;
  char* resultFile;
  char* value;
};

// Fills the configuration-library flag and, after a successful submit, runs the configurator with "1".
class vornValueGenerateAdapterConfig : public vornValue {
 public:
  vornValueGenerateAdapterConfig(const char* cfg, const char* name);
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace&, const char*) override { return 0; }
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
  void SetConfiguratorError(const vornNamespace& ns, vornMemoryFile& page);
};

// Starts or stops the card software ("operation" Start or Stop) and shows whether it runs.
class vornValueAdapterStartUp : public vornValue {
 public:
  vornValueAdapterStartUp(const char* cfg, const char* name);
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace& ns, int argument) override;
  void SetConfiguratorError(const vornNamespace& ns, vornMemoryFile& page);
  // 1 when some card runs, 0 when cards are present but none runs, -1 without cards.
  static int isVornForLinuxRunning();

  enum Operation : int { none = 0, stop = 1, start = 2 };
  enum : int { stopFailed = 5, startFailed = 6 };

 private:
  int operation = none;
};

// Runs its command after a submit; every failure is ignored.
class vornValueExec : public vornValue {
 public:
  vornValueExec(const char* cfg, const char* name, const char* path);
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace&, const char*) override { return 0; }
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
};

// Runs the administrator's submitted text as a command: that is its purpose.
class vornValueWebCommand : public vornValue {
 public:
  vornValueWebCommand(const char* cfg, const char* name);
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace&, vornMemoryFile&, int) override {}
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
};

// Restarts the page's adapter (the first port of a multi-port card) with its command after a submit.
class vornValueAdapterRestart : public vornValue {
 public:
  vornValueAdapterRestart(const char* cfg, const char* name, const char* path);
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace&, const char*) override { return 0; }
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
};

// Runs the update command once per submit; a failure turns the quoted placeholder into 0.
class vornValueSystemUpdate : public vornValue {
 public:
  vornValueSystemUpdate(const char* cfg, const char* name, const char* path);
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace&, int) override { return 0; }

 private:
  int state = -1;  // -1 no submit, 0 update requested, 1 done
};

vornValue* vorn_create_support_value(const vornValueBlock& block);
vornValue* vorn_create_generate_config_value(const vornValueBlock& block);
vornValue* vorn_create_startup_value(const vornValueBlock& block);
vornValue* vorn_create_exec_value(const vornValueBlock& block);
vornValue* vorn_create_web_command_value(const vornValueBlock& block);
vornValue* vorn_create_restart_value(const vornValueBlock& block);
vornValue* vorn_create_system_update_value(const vornValueBlock& block);
