/* "Status\ECTAppl" of a virtual adapter's management tree: one directory per running transfer
 * application with its machine, its two parties and its exception, and the command that ends
 * the transfer. */
#include "ect_appl.h"
#include "kova_man.h"

// These numbers serve twice: as the arguments of the InitiatorParty and PeerParty records, and as
// indexes into an application's party array. Both must therefore stay valid indexes of that array,
// as nothing checks them on the way.
#define KOVA_MAN_INITIATOR 0
#define KOVA_MAN_PEER 1

static ect_application* find_ect_appl_by_offset(vorn_kova_adapter* adapter, long n) {
  return (ect_application*)kova_man_nth(&adapter->ect_applications, n);
}

// Looks the application up by its list position on each call instead of keeping a pointer, so a
// number can name another application once the list has changed. The levels count the directories
// from the record up to "E"n: 1 for a record directly in it, 2 for a value inside one of its
// subdirectories.
static ect_application* enclosing_ect(const man_ctxt* context, int levels, void* user) {
  return find_ect_appl_by_offset(kova_man_adapter(user), kova_man_enclosing(context, levels));
}

static void* ect_appl_count(void*, man_ctxt*, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  return kova_man_number(user, vorn_q_get_nr_of_entries(&kova_man_adapter(user)->ect_applications));
}

/* Selectors: "I" ident, "R" the service result, "J" rejected, "S"/"s"/"M"/"m" the machine's
 * state, previous state, message and previous message. */
static void* ect_appl_info(void*, man_ctxt* context, int op, void* user) {
  ect_application* a = enclosing_ect(context, 1, user);
  if (op != MAN_OP_READ || !a)
    return nullptr;
  switch (kova_man_selector(context)) {
    case 'I': return kova_man_ident(user, a);
    // The seen flag decides, not the result itself, so that a result of 0 still shows up and
    // differs from no result at all. 'J' in the same way gives 1 or no value, not 0.
    case 'R': return a->s_service_result_seen ? kova_man_number(user, a->s_service_result) : nullptr;
    case 'J': return a->s_service_rejected ? kova_man_number(user, 1) : nullptr;
    case 'S': return (void*)EctAppl_ops.state_name(a->fsm);
    case 's': return (void*)EctAppl_ops.last_state_name(a->fsm);
    // State names are asked of the machine, message names of a message number. The machine is
    // dereferenced here without a test, so a listed application must have one.
    case 'M': return (void*)EctAppl_ops.message_name(a->fsm->current_message);
    case 'm': return (void*)EctAppl_ops.message_name(a->fsm->last_message);
    default: return nullptr;
  }
}

/* Reached only through an existing "E"n. */
static void* ect_appl_disconnect(void*, man_ctxt* context, int op, void* user) {
  ect_application* a = enclosing_ect(context, 1, user);
  // A command has no value to hand back, so the answer is nullptr whether or not it ran. The
  // pointer is not used after the call, which ends the transfer.
  if (op == MAN_OP_EXECUTE && a)
    ect_appl_management_disconnect(a);
  return nullptr;
}

/* Selectors: "s" signalling id, "n" network id (absent when 0), "X" call object, "V" relay state. */
static void* ect_instance_info(void*, man_ctxt* context, int op, void* user) {
  ect_application* a = enclosing_ect(context, 2, user);
  if (op != MAN_OP_READ || !a)
    return nullptr;
  // Two numbers of the path are needed: the application two levels up and the party one level up.
  // For PeerParty\SigID below "E"n, level 2 gives n and level 1 gives the record's argument 1, so
  // party[1] is read.
  const ect_party* party = &a->party[kova_man_enclosing(context, 1)];
  vorn_u16 net_id = vorn_entity_id(&party->net.e);
  switch (kova_man_selector(context)) {
    case 's': return kova_man_number(user, vorn_entity_id(&party->sig.e));
    case 'n': return net_id ? kova_man_number(user, net_id) : nullptr;
    case 'X': return kova_man_ident(user, party->xdi);
    case 'V': return kova_man_number(user, party->vswitch_state);
    default: return nullptr;
  }
}

static void* ect_appl_xcpt_info(void*, man_ctxt* context, int op, void* user) {
  ect_application* a = enclosing_ect(context, 2, user);
  if (op != MAN_OP_READ || !a)
    return nullptr;
  const vorn_kova_fsm_exception* x = &a->exception;
  switch (kova_man_selector(context)) {
    case 'S': return (void*)x->state;
    case 'M': return (void*)x->message;
    case 'L': return x->line ? kova_man_number(user, (vorn_u32)x->line) : nullptr;
    case 's': return (void*)x->prev_state;
    case 'm': return (void*)x->prev_message;
    default: return nullptr;
  }
}

#define VALUE(name, type, len, fn, selector) \
  {name, type, 0, KOVA_HANDLER, len, {.handler = fn}, KOVA_SELECT(selector), 0, 0}
// The directory handlers return a bare pointer to the first record, without a length, so the
// KOVA_LAST flag marks where a table ends. The final record of a table must carry it, and a record
// appended later has to take it over.
#define LAST_VALUE(name, type, len, fn, selector) \
  {name, type, 0, KOVA_HANDLER | KOVA_LAST, len, {.handler = fn}, KOVA_SELECT(selector), 0, 0}

// One table serves both parties; ect_instance_info tells them apart by the directory the value was
// reached through.
static const man_var party_values[] = {
    VALUE("SigID", MIF_UINT, 2, ect_instance_info, "s"),
    VALUE("NetID", MIF_UINT, 2, ect_instance_info, "n"),
    VALUE("XdiIdent", MIF_HINT, 4, ect_instance_info, "X"),
    LAST_VALUE("VSwitchState", MIF_UINT, 1, ect_instance_info, "V"),
};

static const man_var exception_values[] = {
    VALUE("Xcpt state", MIF_ASCIIZ, 0, ect_appl_xcpt_info, "S"),
    VALUE("Xcpt message", MIF_ASCIIZ, 0, ect_appl_xcpt_info, "M"),
    VALUE("Xcpt line", MIF_UINT, 4, ect_appl_xcpt_info, "L"),
    VALUE("Xcpt prev state", MIF_ASCIIZ, 0, ect_appl_xcpt_info, "s"),
    LAST_VALUE("Xcpt prev message", MIF_ASCIIZ, 0, ect_appl_xcpt_info, "m"),
};

static void* party_dir(void*, man_ctxt* context, int op, void* user) {
  // Reading and opening the directory both yield the table, and other operations get nothing. The
  // application is looked up just to see that it still exists.
  if (!enclosing_ect(context, 1, user) || (op != MAN_OP_READ && op != MAN_OP_OPEN_DIR))
    return nullptr;
  return (void*)party_values;
}

/* Only while the application recorded an exception. */
static void* exception_dir(void*, man_ctxt* context, int op, void* user) {
  // The directory itself lies one level below "E"n, while its values lie two below, hence 1 here
  // and 2 in ect_appl_xcpt_info. The recorded state name doubles as the mark that there is an
  // exception.
  ect_application* a = enclosing_ect(context, 1, user);
  if (!a || !a->exception.state || (op != MAN_OP_READ && op != MAN_OP_OPEN_DIR))
    return nullptr;
  return (void*)exception_values;
}

// The selector letters are case-sensitive: "S" and "s" are the present and the previous state. A
// letter used here needs its case in ect_appl_info, or the value stays absent.
static const man_var ect_application_values[] = {
    VALUE("Ident", MIF_HINT, 4, ect_appl_info, "I"),
    VALUE("ReturnCode", MIF_HINT, 1, ect_appl_info, "R"),
    VALUE("SServiceRejected", MIF_BOOLEAN, 1, ect_appl_info, "J"),
    VALUE("State", MIF_ASCIIZ, 0, ect_appl_info, "S"),
    VALUE("PrevState", MIF_ASCIIZ, 0, ect_appl_info, "s"),
    VALUE("Message", MIF_ASCIIZ, 0, ect_appl_info, "M"),
    VALUE("PrevMessage", MIF_ASCIIZ, 0, ect_appl_info, "m"),
    {"Disconnect", MIF_EXECUTE, 0, 0, 0, {.handler = ect_appl_disconnect}, {0}, 0, 0},
    {"InitiatorParty", MIF_DIR, 0, KOVA_HANDLER, 0, {.handler = party_dir}, {.number = KOVA_MAN_INITIATOR}, 0, 0},
    {"PeerParty", MIF_DIR, 0, KOVA_HANDLER, 0, {.handler = party_dir}, {.number = KOVA_MAN_PEER}, 0, 0},
    {"Exception", MIF_DIR, 0, KOVA_HANDLER | KOVA_LAST, 0, {.handler = exception_dir}, {0}, 0, 0},
};

static void* e_ect_dir(void*, man_ctxt* context, int op, void* user) {
  // Here the numbered record is the current one, so its number is context->index; the handlers
  // further down have to climb with kova_man_enclosing to get the same number.
  ect_application* a = find_ect_appl_by_offset(kova_man_adapter(user), context->index);
  if (!a || (op != MAN_OP_READ && op != MAN_OP_OPEN_DIR))
    return nullptr;
  return (void*)ect_application_values;
}

// A const array at namespace scope has internal linkage in C++ unless it is declared extern, so
// the keyword is what lets other files link to this table. The one "E" record stands for all the
// numbered directories, and e_ect_dir refuses a number that has no application.
extern const man_var kova_man_ect[] = {
    {"Count", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = ect_appl_count}, {0}, 0, 0},
    {"E", MIF_DIR, 0, KOVA_HANDLER | KOVA_ENUM | KOVA_LAST, 0, {.handler = e_ect_dir}, KOVA_ENUMS, 0, 0},
};
