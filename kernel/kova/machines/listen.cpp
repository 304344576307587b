/* Listen's rows: listeners on every usable member while a client listens, topped up as calls
 * take them, and shut down one by one 5 s after the last client stopped. A message a state does
 * not list is ignored. */
#include "kova_adapter.h"
#include "listen_actions.h"

// Decides, from the number of listening clients and the members that can be used, when listeners
// are created, kept or shut down. The guards only read the adapter, except the one that counts a
// delay tick, and the row's actions from listen_actions.cpp then do the work. A normal cycle goes
// from LstnIdle to LstnActive on the first client, to LstnShutdownWaitTo when the last one leaves,
// to LstnShutdownPending when the delay ends, and back to LstnIdle after the last listener's
// answer. A client that returns during the delay puts the machine straight back in LstnActive.
#define VORN_KOVA_FSM_PREFIX "Listen::"

/* LSTN_DOWN as its state reads it: the count before the step still includes the sender. */
static int others_listen(vorn_u32, vorn_kova_adapter* adapter) { return adapter->listen_clients > 1; }
// With no listener left there is nobody to send a shutdown to and so no answer to wait for. The
// rows that test this therefore go straight to LstnIdle instead of entering, or staying in,
// LstnShutdownPending.
static int no_listeners(vorn_u32 message, vorn_kova_adapter* adapter) {
  return !lstn_active_listeners_present(message, adapter);
}
// True when every member is disabled or the adapter has none. In the delay and shutdown states it
// is tested before the client count, because listeners cannot be restarted without a member, even
// if clients still want them.
static int no_member(vorn_u32 message, vorn_kova_adapter* adapter) { return !lstn_adapter_available(message, adapter); }
// This guard has a side effect: lstn_to adds one to listen_ticks at each call. It must therefore
// be tested once per IDI_RNR_TO, in the first row for that message, and in no other row. Ticks 1
// to 249 make it true and the state stays; at tick 250 it is false and the rows below choose how
// the delay ends. A second use in the table would shorten the 5 s.
static int delay_runs(vorn_u32 message, vorn_kova_adapter* adapter) { return !lstn_to(message, adapter); }

// Answers the message being run, so its sender gets its slot back. SIG_XDI_GRACEFUL_SHUTDOWN_ACK
// rows leave it out, because that message is itself the answer to a request Listen sent.
#define ACK lstn_ack_current

// Rows with the same state and message are tried from the top, so narrow guards stand first and
// KOVA_ALWAYS last. Guards see the client count before the actions change it. With two clients,
// LSTN_DOWN passes others_listen (2 > 1), leaves a count of 1 and stays in LstnActive; with one
// client it fails, and either no_listeners leads to LstnIdle or the delay starts. In
// LstnShutdownPending a new client is only counted: the answer already on its way then finds
// lstn_active true and restarts the listeners.
static const Listen_row rows[] = {
    /*       state                message                         guard                   actions                                              next                 alternative */
    KOVA_ROW(LstnIdle,            LSTN_ADAPTER_UP,                lstn_active,            (lstn_start_adapter_wathdog, lstn_restart_listeners), LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnIdle,            LSTN_ADAPTER_UP,                KOVA_ALWAYS,            (lstn_start_adapter_wathdog),                        LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnIdle,            LSTN_UP,                        lstn_adapter_available, (lstn_add, ACK, lstn_restart_listeners),             LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnIdle,            LSTN_UP,                        KOVA_ALWAYS,            (lstn_add, ACK),                                     LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnIdle,            LSTN_DOWN,                      KOVA_ALWAYS,            (lstn_down, ACK),                                    LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnIdle,            LSTN_LISTENER_ENTITY_STARTED,   KOVA_ALWAYS,            (ACK),                                               LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnIdle,            LSTN_LISTENER_BUSY,             KOVA_ALWAYS,            (ACK),                                               LstnIdle,            KOVA_NO_ALT),

    KOVA_ROW(LstnActive,          LSTN_ADAPTER_UP,                KOVA_ALWAYS,            (lstn_start_adapter_wathdog, lstn_restart_listeners), LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_ADAPTER_SHUTDOWN,          lstn_adapter_available, (),                                                  LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_ADAPTER_SHUTDOWN,          KOVA_ALWAYS,            (),                                                  LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_UP,                        KOVA_ALWAYS,            (lstn_add, ACK, lstn_restart_listeners),             LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_DOWN,                      others_listen,          (lstn_down, ACK),                                    LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_DOWN,                      no_listeners,           (lstn_down, ACK),                                    LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_DOWN,                      KOVA_ALWAYS,            (lstn_down, ACK, lstn_start_to),                     LstnShutdownWaitTo,  KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_LISTENER_ENTITY_STARTED,   KOVA_ALWAYS,            (ACK),                                               LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnActive,          LSTN_LISTENER_BUSY,             KOVA_ALWAYS,            (ACK, lstn_restart_listeners),                       LstnActive,          KOVA_NO_ALT),

    KOVA_ROW(LstnShutdownWaitTo,  IDI_RNR_TO,                     delay_runs,             (),                                                  LstnShutdownWaitTo,  KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  IDI_RNR_TO,                     no_member,              (lstn_stop_to),                                      LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  IDI_RNR_TO,                     lstn_active,            (lstn_stop_to, lstn_restart_listeners),              LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  IDI_RNR_TO,                     no_listeners,           (lstn_stop_to),                                      LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  IDI_RNR_TO,                     KOVA_ALWAYS,            (lstn_stop_to, lstn_shutdown_listeners),             LstnShutdownPending, KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  LSTN_UP,                        KOVA_ALWAYS,            (lstn_add, ACK, lstn_restart_listeners, lstn_stop_to), LstnActive,        KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  LSTN_DOWN,                      KOVA_ALWAYS,            (lstn_down, ACK),                                    LstnShutdownWaitTo,  KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  LSTN_ADAPTER_UP,                KOVA_ALWAYS,            (lstn_start_adapter_wathdog, lstn_restart_listeners), LstnShutdownWaitTo, KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  LSTN_ADAPTER_SHUTDOWN,          no_member,              (lstn_stop_to),                                      LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  LSTN_ADAPTER_SHUTDOWN,          KOVA_ALWAYS,            (),                                                  LstnShutdownWaitTo,  KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  LSTN_LISTENER_ENTITY_STARTED,   KOVA_ALWAYS,            (ACK),                                               LstnShutdownWaitTo,  KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownWaitTo,  LSTN_LISTENER_BUSY,             KOVA_ALWAYS,            (ACK, lstn_restart_listeners),                       LstnShutdownWaitTo,  KOVA_NO_ALT),

    KOVA_ROW(LstnShutdownPending, SIG_XDI_GRACEFUL_SHUTDOWN_ACK,  no_member,              (),                                                  LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, SIG_XDI_GRACEFUL_SHUTDOWN_ACK,  lstn_active,            (lstn_restart_listeners),                            LstnActive,          KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, SIG_XDI_GRACEFUL_SHUTDOWN_ACK,  no_listeners,           (),                                                  LstnIdle,            KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, SIG_XDI_GRACEFUL_SHUTDOWN_ACK,  KOVA_ALWAYS,            (lstn_shutdown_listeners),                           LstnShutdownPending, KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, LSTN_ADAPTER_UP,                KOVA_ALWAYS,            (lstn_start_adapter_wathdog),                        LstnShutdownPending, KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, LSTN_UP,                        KOVA_ALWAYS,            (lstn_add, ACK),                                     LstnShutdownPending, KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, LSTN_DOWN,                      KOVA_ALWAYS,            (lstn_down, ACK),                                    LstnShutdownPending, KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, LSTN_LISTENER_ENTITY_STARTED,   KOVA_ALWAYS,            (ACK),                                               LstnShutdownPending, KOVA_NO_ALT),
    KOVA_ROW(LstnShutdownPending, LSTN_LISTENER_BUSY,             KOVA_ALWAYS,            (ACK),                                               LstnShutdownPending, KOVA_NO_ALT),
};
static const Listen_rows listen_rows = KOVA_ROW_SET(rows);

// lstn_ignore takes what a state does not list, such as a tick in LstnActive or an adapter
// shutdown in LstnIdle. It does not acknowledge anything, so LSTN_UP, LSTN_DOWN,
// LSTN_LISTENER_ENTITY_STARTED and LSTN_LISTENER_BUSY have a row with ACK in all four states. A
// new state needs those rows too, or the sender is left without an answer.
VORN_KOVA_FSM_DEFINE(Listen, LSTN_STATES, lstn_ignore, &listen_rows)
