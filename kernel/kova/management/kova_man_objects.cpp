/* "Status\EXdi" and "Status\EUsr" of a virtual adapter's management tree: one directory per
 * card-side call object and per client entity, with their machines' states and flags. */
#include <string.h>

#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_man.h"
#include "kova_member.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

/* item: 'S' state, 's' previous state, 'M' message, 'm' previous message. */
static void* fsm_item(const vorn_kova_fsm_ops* ops, const vorn_kova_fsm* fsm, char item) {
  // The name tables belong to the machine type, so ops must be the one that goes with fsm. The
  // message items dereference fsm, which is why callers whose machine may be missing test it
  // first.
  switch (item) {
    case 'S': return (void*)ops->state_name(fsm);
    case 's': return (void*)ops->last_state_name(fsm);
    case 'M': return (void*)ops->message_name(fsm->current_message);
    case 'm': return (void*)ops->message_name(fsm->last_message);
    default: return nullptr;
  }
}

/* One of the eleven values of an "Exception" directory: argument "X" or "N" (which record), then
 * the item ('S' state, 'M' message, 'L' line, 's' previous state, 'm' previous message); "XT" is
 * "Xcpt status". */
static void* fsm_xcpt_item(void* user, const man_ctxt* context, const vorn_kova_fsm_exception* first,
                           const vorn_kova_fsm_exception* net) {
  const char* selector = (const char*)context->record->argument.pointer;
  // Handled before a record is chosen, because the status speaks for both: "NONE" while neither
  // holds a state, and no value as soon as one does.
  if (selector[1] == 'T')
    return first->state || net->state ? nullptr : (void*)"NONE";
  // The first letter picks the record: "NL" is the line of the second one, "XL" that of the first.
  // What the first record belongs to is up to the caller.
  const vorn_kova_fsm_exception* x = selector[0] == 'N' ? net : first;
  switch (selector[1]) {
    case 'S': return (void*)x->state;
    case 'M': return (void*)x->message;
    case 'L': return x->line ? kova_man_number(user, (vorn_u32)x->line) : nullptr;
    case 's': return (void*)x->prev_state;
    case 'm': return (void*)x->prev_message;
    default: return nullptr;
  }
}

#define XCPT(name, selector, type, len, fn, flags) \
  {name, type, 0, KOVA_HANDLER | (flags), len, {.handler = fn}, KOVA_SELECT(selector), 0, 0}
// Makes a complete table, since its final record carries KOVA_LAST; nothing may be added after it.
// The function passed in has to find its object and hand that object's two exception records to
// fsm_xcpt_item.
#define FSM_XCPT_TABLE(fn)                                                                       \
  XCPT("Xcpt state", "XS", MIF_ASCIIZ, 0, fn, 0), XCPT("Xcpt message", "XM", MIF_ASCIIZ, 0, fn, 0), \
  XCPT("Xcpt line", "XL", MIF_UINT, 4, fn, 0), XCPT("Xcpt prev state", "Xs", MIF_ASCIIZ, 0, fn, 0), \
  XCPT("Xcpt prev message", "Xm", MIF_ASCIIZ, 0, fn, 0),                                                 \
  XCPT("NXcpt state", "NS", MIF_ASCIIZ, 0, fn, 0), XCPT("NXcpt message", "NM", MIF_ASCIIZ, 0, fn, 0), \
  XCPT("NXcpt line", "NL", MIF_UINT, 4, fn, 0), XCPT("NXcpt prev state", "Ns", MIF_ASCIIZ, 0, fn, 0), \
  XCPT("NXcpt prev message", "Nm", MIF_ASCIIZ, 0, fn, 0), XCPT("Xcpt status", "XT", MIF_ASCIIZ, 0, fn, KOVA_LAST)

/* A directory that exists while its object does. */
static void* dir_of(const void* object, int op, const man_var* table) {
  // The object serves purely as proof of existence and is not looked into. The same table goes out
  // for all objects, and each value handler finds its object again from the path.
  if (!object || (op != MAN_OP_READ && op != MAN_OP_OPEN_DIR))
    return nullptr;
  return (void*)table;
}

/* ---- Status\EXdi ---- */

/* The n-th call object: the members' lists in member-list order, then the cleanup list. */
static vorn_kova_xdi_entity* find_xdi_e_by_offset(vorn_kova_adapter* adapter, long n) {
  // One count runs through all the lists. With two objects at the first member, three at the
  // second and one in cleanup, n = 3 passes the first member's two and stops at the second object
  // of the second member.
  for (vorn_q_link* m = vorn_q_get_head(&adapter->xdi_adapters); m; m = vorn_q_get_next(m))
    for (vorn_q_link* o = vorn_q_get_head(&((vorn_kova_xdi_adapter*)m)->call_objects); o; o = vorn_q_get_next(o))
      if (n-- == 0)
        return (vorn_kova_xdi_entity*)o;
  // By now n has been lowered by the number of objects passed, so it is a position within the
  // cleanup list: in the example above, 5 arrives here as 0.
  return (vorn_kova_xdi_entity*)kova_man_nth(&adapter->cleanup, n);
}

// The level follows from how deep the record lies: 1 directly in "E"n, 2 for the channel
// directories and the exception values, 3 for the values of a channel.
static vorn_kova_xdi_entity* enclosing_xdi_e(const man_ctxt* context, int levels, void* user) {
  return find_xdi_e_by_offset(kova_man_adapter(user), kova_man_enclosing(context, levels));
}

static void* e_xdi_count(void*, man_ctxt*, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // Has to cover the same lists as find_xdi_e_by_offset, or Count would disagree with the numbers
  // that can be opened. The order of adding does not matter here, unlike there.
  int count = vorn_q_get_nr_of_entries(&adapter->cleanup);
  for (vorn_q_link* m = vorn_q_get_head(&adapter->xdi_adapters); m; m = vorn_q_get_next(m))
    count += vorn_q_get_nr_of_entries(&((vorn_kova_xdi_adapter*)m)->call_objects);
  return kova_man_number(user, (vorn_u32)count);
}

/* Selectors: "I" ident, "S?"/"N?" SigXdi/NetXdi names, "s"/"n" the card entity's Id, "L" the
 * member's number, "A" the owner (each of s, n, L only while the object has a member). */
static void* e_xdi_info(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_xdi_entity* object = enclosing_xdi_e(context, 1, user);
  if (op != MAN_OP_READ || !object)
    return nullptr;
  const char* selector = (const char*)context->record->argument.pointer;
  // The second letter counts for 'S' and 'N' alone, where fsm_item takes it: "Ss" is the previous
  // state of SigXdi. The lower-case "s" and "n" are different values, the card entity's Ids.
  switch (selector[0]) {
    case 'I': return kova_man_ident(user, object);
    // Neither machine is tested for null here, so a listed call object must have both. Client
    // entities differ in this, as e_usr_info shows.
    case 'S': return fsm_item(&SigXdi_ops, object->sig_xdi, selector[1]);
    case 'N': return fsm_item(&NetXdi_ops, object->net_xdi, selector[1]);
    case 's': return object->member ? kova_man_number(user, object->sig_e.Id) : nullptr;
    case 'n': return object->member ? kova_man_number(user, object->net_e.Id) : nullptr;
    case 'L': return object->member ? kova_man_number(user, object->member->logical_number) : nullptr;
    case 'A': return kova_man_ident(user, object->owner);
    default: return nullptr;
  }
}

/* A field of the call object at the record's argument. */
static void* e_xdi_rw(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_xdi_entity* object = enclosing_xdi_e(context, 1, user);
  if (op != MAN_OP_READ || !object)
    return nullptr;
  return vorn_man_read_value_by_offset_raw(kova_man_asker(user), object, context->index, context->record);
}

/* A field of network channel slot Ch n: the slot is the enclosing record's argument. */
static void* e_xdi_ch_info(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_xdi_entity* object = enclosing_xdi_e(context, 3, user);
  if (op != MAN_OP_READ || !object)
    return nullptr;
  // For "E"n\Net\Ch05\state, level 1 is the slot 4, level 2 is "Net" and level 3 is the object
  // number n. The slot is not checked against the array; the arguments in net_channels are what
  // keeps it in range.
  vorn_kova_net_channel* channel = &object->channels[kova_man_enclosing(context, 1)];
  return vorn_man_read_value_by_offset_raw(kova_man_asker(user), channel, context->index, context->record);
}

// Places counted from the start of a channel slot, not of the call object, so these records work
// with e_xdi_ch_info alone.
#define CH_FIELD(name) KOVA_AT(vorn_kova_net_channel, name)
static const man_var net_channel[] = {
    {"state", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = e_xdi_ch_info}, CH_FIELD(state), 0, 0},
    {"xdi ch", MIF_HINT, 0, KOVA_HANDLER, 1, {.handler = e_xdi_ch_info}, CH_FIELD(xdi_ch), 0, 0},
    {"usr ch", MIF_HINT, 0, KOVA_HANDLER, 1, {.handler = e_xdi_ch_info}, CH_FIELD(usr_ch), 0, 0},
    {"RCIpc busy", MIF_INT, 0, KOVA_HANDLER, 4, {.handler = e_xdi_ch_info}, CH_FIELD(rc_ipc.busy), 0, 0},
    {"IndIpc busy", MIF_INT, 0, KOVA_HANDLER, 4, {.handler = e_xdi_ch_info}, CH_FIELD(ind_ipc.busy), 0, 0},
    {"RCIpc message", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = e_xdi_ch_info}, CH_FIELD(rc_ipc.msg), 0, 0},
    {"IndIpc message", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = e_xdi_ch_info}, CH_FIELD(ind_ipc.msg), 0, 0},
    {"sim_ind_cnt", MIF_INT, 0, KOVA_HANDLER, 4, {.handler = e_xdi_ch_info}, CH_FIELD(sim_ind_cnt), 0, 0},
    {"cur_sim_ind", MIF_INT, 0, KOVA_HANDLER | KOVA_LAST, 4, {.handler = e_xdi_ch_info}, CH_FIELD(cur_sim_ind), 0, 0},
};

static void* e_xdi_ch_info_dir(void*, man_ctxt* context, int op, void* user) {
  // The channel directory lies in "Net", which lies in "E"n, hence two levels up. The slot is not
  // looked at, so all sixteen directories exist as long as the object does.
  return dir_of(enclosing_xdi_e(context, 2, user), op, net_channel);
}

// Names count from 1 and slots from 0, so Ch01 is slot 0 and Ch16 is slot 15.
#define CH(name, slot) {name, MIF_DIR, 0, KOVA_HANDLER, 0, {.handler = e_xdi_ch_info_dir}, {.number = slot}, 0, 0}
// The array of slots in the call object must have at least as many entries as are listed here.
// Ch16 is written out because CH sets no KOVA_LAST.
static const man_var net_channels[] = {
    CH("Ch01", 0),  CH("Ch02", 1),  CH("Ch03", 2),  CH("Ch04", 3),  CH("Ch05", 4),  CH("Ch06", 5),
    CH("Ch07", 6),  CH("Ch08", 7),  CH("Ch09", 8),  CH("Ch10", 9),  CH("Ch11", 10), CH("Ch12", 11),
    CH("Ch13", 12), CH("Ch14", 13), CH("Ch15", 14),
    {"Ch16", MIF_DIR, 0, KOVA_HANDLER | KOVA_LAST, 0, {.handler = e_xdi_ch_info_dir}, {.number = 15}, 0, 0},
};

static void* e_xdi_xcpt_info(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_xdi_entity* object = enclosing_xdi_e(context, 2, user);
  if (op != MAN_OP_READ || !object)
    return nullptr;
  // In this directory the "Xcpt" values belong to SigXdi and the "NXcpt" values to NetXdi.
  return fsm_xcpt_item(user, context, &object->sig_xdi_exception, &object->net_xdi_exception);
}

static const man_var e_xdi_exception[] = {FSM_XCPT_TABLE(e_xdi_xcpt_info)};

static void* e_xdi_xcpt_dir(void*, man_ctxt* context, int op, void* user) {
  // Present for each existing object, even if it recorded no exception; "Xcpt status" then reads
  // "NONE". The transfer applications instead hide their directory in that case.
  return dir_of(enclosing_xdi_e(context, 1, user), op, e_xdi_exception);
}

/* Reached only through an existing "E"n: a number that names no object names no path. */
static void* e_xdi_dump(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_xdi_entity* object = enclosing_xdi_e(context, 1, user);
  // Runs for the execute operation alone, so that listing or reading the tree does not set off a
  // dump. There is no value to return.
  if (op == MAN_OP_EXECUTE && object)
    vorn_kova_dump_xdi_entity(object);
  return nullptr;
}

// For values that need a machine's name table, a condition or an ident; the selector must have its
// case in e_xdi_info. Plain fields use XDI_FIELD instead and need no code of their own.
#define XDI_INFO(name, type, len, selector) \
  {name, type, 0, KOVA_HANDLER, len, {.handler = e_xdi_info}, KOVA_SELECT(selector), 0, 0}
// The length given must match the size of the field, since the generic reader has just the record
// to go by.
#define XDI_FIELD(name, type, len, field) \
  {name, type, 0, KOVA_HANDLER, len, {.handler = e_xdi_rw}, KOVA_AT(vorn_kova_xdi_entity, field), 0, 0}
// The field's own name becomes the name in the tree, so renaming the field also changes the path
// by which the value is read. The length of 4 is fixed, so a narrower field needs XDI_FIELD, as L2
// and L3 do.
#define XDI_FLAG(field) XDI_FIELD(#field, MIF_BOOLEAN, 4, field)
#define XDI_INT(field) XDI_FIELD(#field, MIF_INT, 4, field)

// "Net" has no handler but points straight at its table, so nothing tests the object at that
// level; e_xdi_ch_info_dir does so one step further down. The final record is written out in full
// because XDI_INFO cannot set KOVA_LAST.
static const man_var xdi_entity[] = {
    XDI_INFO("Ident", MIF_HINT, 4, "I"),
    XDI_INFO("SigState", MIF_ASCIIZ, 0, "SS"),
    XDI_INFO("PrevSigState", MIF_ASCIIZ, 0, "Ss"),
    XDI_INFO("SigMessage", MIF_ASCIIZ, 0, "SM"),
    XDI_INFO("PrevSigMessage", MIF_ASCIIZ, 0, "Sm"),
    XDI_INFO("SigID", MIF_UINT, 1, "s"),
    XDI_FLAG(listen_active),
    XDI_FLAG(call_det_op),
    XDI_FLAG(need_redirect),
    XDI_FLAG(sig_to_set),
    XDI_FLAG(sig_ind_susp),
    XDI_FLAG(sig_ind_busy),
    XDI_FLAG(net_ind_busy),
    XDI_FLAG(net_xdi_rnr_flag),
    XDI_FLAG(net_entity_in_use),
    XDI_FLAG(net_cleanup_pending),
    XDI_INFO("NetState", MIF_ASCIIZ, 0, "NS"),
    XDI_INFO("PrevNetState", MIF_ASCIIZ, 0, "Ns"),
    XDI_INFO("NetMessage", MIF_ASCIIZ, 0, "NM"),
    XDI_INFO("PrevNetMessage", MIF_ASCIIZ, 0, "Nm"),
    XDI_INFO("NetID", MIF_UINT, 1, "n"),
    XDI_FIELD("L2", MIF_HINT, 1, L2),
    XDI_FIELD("L3", MIF_HINT, 1, L3),
    XDI_FIELD("net_ind_waiting", MIF_HINT, 1, net_ind_waiting),
    XDI_FIELD("sig_oitg_ipc.busy", MIF_INT, 4, sig_ipc.busy),
    XDI_FIELD("net_outg_ipc.busy", MIF_INT, 4, net_outg_ipc.busy),
    XDI_FIELD("sig_oitg_ipc.msg", MIF_HINT, 4, sig_ipc.msg),
    XDI_FIELD("net_outg_ipc.msg", MIF_HINT, 4, net_outg_ipc.msg),
    XDI_INT(net_rc_in_use),
    XDI_INT(net_pend_ipc_cnt),
    XDI_INT(last_susp_ch),
    XDI_INT(n_conn_pending),
    XDI_INT(single_channel),
    XDI_INT(simulated_conn_state),
    {"Net", MIF_DIR, 0, 0, 0, {.table = net_channels}, {0}, 0, 0},
    {"DumpStatus", MIF_EXECUTE, 0, 0, 0, {.handler = e_xdi_dump}, {0}, 0, 0},
    XDI_INFO("Logical XDI Adapter", MIF_UINT, 4, "L"),
    {"Exception", MIF_DIR, 0, KOVA_HANDLER, 0, {.handler = e_xdi_xcpt_dir}, {0}, 0, 0},
    {"associated", MIF_HINT, 0, KOVA_HANDLER | KOVA_LAST, 4, {.handler = e_xdi_info}, KOVA_SELECT("A"), 0, 0},
};

static void* e_xdi_dir(void*, man_ctxt* context, int op, void* user) {
  // The numbered record is the current one, so its number is the index. A number past the last
  // cleanup object finds nothing, and dir_of then answers nullptr.
  return dir_of(find_xdi_e_by_offset(kova_man_adapter(user), context->index), op, xdi_entity);
}

// Count and "E"n walk the same lists but separately, so objects may have come or gone between two
// requests; each handler therefore looks its object up again.
extern const man_var kova_man_exdi[] = {
    {"Count", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = e_xdi_count}, {0}, 0, 0},
    {"E", MIF_DIR, 0, KOVA_HANDLER | KOVA_ENUM | KOVA_LAST, 0, {.handler = e_xdi_dir}, KOVA_ENUMS, 0, 0},
};

/* ---- Status\EUsr ---- */

static vorn_kova_usr_entity* find_usr_e_by_offset(vorn_kova_adapter* adapter, long n) {
  return (vorn_kova_usr_entity*)kova_man_nth(&adapter->usr_entities, n);
}

// 1 for records directly in "E"n, including its "Exception" directory, and 2 for the values inside
// that directory.
static vorn_kova_usr_entity* enclosing_usr_e(const man_ctxt* context, int levels, void* user) {
  return find_usr_e_by_offset(kova_man_adapter(user), kova_man_enclosing(context, levels));
}

static void* e_usr_count(void*, man_ctxt*, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  return kova_man_number(user, vorn_q_get_nr_of_entries(&kova_man_adapter(user)->usr_entities));
}

// For the signalling and network blocks, whose id records are 2 long; the management block's Id is
// read directly and its record is 1 long.
static void* block_id(void* user, const vorn_entity* e) { return kova_man_number(user, vorn_entity_id(e)); }

/* Selectors: "I" ident, "S?"/"M?"/"N?" SigUsr/ManagementUsr/NetUsr names, "s"/"r" the
 * signalling block's id and Req, "a" the management block's id, "n" the network block's id,
 * "b"/"B" the network slot's busy and message, "q"/"c" net_assign_queued and
 * can_start_net_assign, "Y" self, "A" the call object. The network values exist only for an
 * entity with both SigUsr and NetUsr. */
static void* e_usr_info(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_usr_entity* entity = enclosing_usr_e(context, 1, user);
  if (op != MAN_OP_READ || !entity)
    return nullptr;
  const char* selector = (const char*)context->record->argument.pointer;
  // An entity need not have all three machines. One that has just ManagementUsr answers the "M"
  // values, while its "S" and "N" values are absent.
  int networked = entity->sig_usr && entity->net_usr;
  switch (selector[0]) {
    case 'I': return kova_man_ident(user, entity);
    case 'S': return entity->sig_usr ? fsm_item(&SigUsr_ops, entity->sig_usr, selector[1]) : nullptr;
    case 'M': return entity->man_usr ? fsm_item(&ManagementUsr_ops, entity->man_usr, selector[1]) : nullptr;
    case 'N': return networked ? fsm_item(&NetUsr_ops, entity->net_usr, selector[1]) : nullptr;
    // The blocks are tested on their own and not through the machines, so an id shows as soon as
    // its block is there.
    case 's': return entity->sig_e ? block_id(user, entity->sig_e) : nullptr;
    case 'r': return entity->sig_e ? kova_man_number(user, entity->sig_e->Req) : nullptr;
    case 'a': return entity->man_e ? kova_man_number(user, entity->man_e->Id) : nullptr;
    case 'n': return entity->net_e ? block_id(user, entity->net_e) : nullptr;
    // Without the network side there is no value at all, rather than a 0 that would read as an
    // idle slot. The signalling slot's busy and message go through e_usr_rw instead and need no
    // such condition.
    case 'b': return networked ? kova_man_number(user, entity->net_ipc.busy) : nullptr;
    case 'B': return networked ? kova_man_number(user, entity->net_ipc.msg) : nullptr;
    case 'q': return networked ? kova_man_number(user, entity->net_assign_queued) : nullptr;
    case 'c': return networked ? kova_man_number(user, entity->can_start_net_assign) : nullptr;
    // Marks the one entity whose own request is being answered; for the others the value is
    // absent, not "no".
    case 'Y': return entity == kova_man_asker(user) ? (void*)"yes" : nullptr;
    case 'A': return kova_man_ident(user, entity->xdi);
    default: return nullptr;
  }
}

static void* e_usr_rw(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_usr_entity* entity = enclosing_usr_e(context, 1, user);
  if (op != MAN_OP_READ || !entity)
    return nullptr;
  // Serves the two sig_ipc records, whose places are counted from the start of
  // vorn_kova_usr_entity.
  return vorn_man_read_value_by_offset_raw(kova_man_asker(user), entity, context->index, context->record);
}

static void* e_usr_xcpt_info(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_usr_entity* entity = enclosing_usr_e(context, 2, user);
  if (op != MAN_OP_READ || !entity)
    return nullptr;
  // An entity with a management machine shows that machine's exception under the "Xcpt" names, any
  // other entity that of the signalling machine. The "NXcpt" names stand for the network machine
  // in both cases.
  const vorn_kova_fsm_exception* first = entity->man_usr ? &entity->man_usr_exception : &entity->sig_usr_exception;
  return fsm_xcpt_item(user, context, first, &entity->net_usr_exception);
}

static const man_var e_usr_exception[] = {FSM_XCPT_TABLE(e_usr_xcpt_info)};

static void* e_usr_xcpt_dir(void*, man_ctxt* context, int op, void* user) {
  // As with the call objects, the directory depends on the entity alone and not on a recorded
  // exception.
  return dir_of(enclosing_usr_e(context, 1, user), op, e_usr_exception);
}

// Sets no KOVA_LAST, so "associated" at the end of the table is spelled out.
#define USR_INFO(name, type, len, selector) \
  {name, type, 0, KOVA_HANDLER, len, {.handler = e_usr_info}, KOVA_SELECT(selector), 0, 0}

// The same records serve all kinds of client entities: what an entity lacks is left out by
// e_usr_info returning nullptr, so the table need not differ from one kind to the next.
static const man_var usr_entity[] = {
    USR_INFO("Ident", MIF_HINT, 4, "I"),
    USR_INFO("SigState", MIF_ASCIIZ, 0, "SS"),
    USR_INFO("PrevSigState", MIF_ASCIIZ, 0, "Ss"),
    USR_INFO("SigMessage", MIF_ASCIIZ, 0, "SM"),
    USR_INFO("PrevSigMessage", MIF_ASCIIZ, 0, "Sm"),
    USR_INFO("SigID", MIF_HINT, 2, "s"),
    USR_INFO("SigReq", MIF_HINT, 1, "r"),
    USR_INFO("ManState", MIF_ASCIIZ, 0, "MS"),
    USR_INFO("PrevManState", MIF_ASCIIZ, 0, "Ms"),
    USR_INFO("ManMessage", MIF_ASCIIZ, 0, "MM"),
    USR_INFO("PrevManMessage", MIF_ASCIIZ, 0, "Mm"),
    USR_INFO("ManID", MIF_HINT, 1, "a"),
    USR_INFO("NetState", MIF_ASCIIZ, 0, "NS"),
    USR_INFO("PrevNetState", MIF_ASCIIZ, 0, "Ns"),
    USR_INFO("NetMessage", MIF_ASCIIZ, 0, "NM"),
    USR_INFO("PrevNetMessage", MIF_ASCIIZ, 0, "Nm"),
    USR_INFO("NetID", MIF_HINT, 2, "n"),
    {"sig_ipc.busy", MIF_INT, 0, KOVA_HANDLER, 4, {.handler = e_usr_rw}, KOVA_AT(vorn_kova_usr_entity, sig_ipc.busy), 0, 0},
    USR_INFO("net_ipc.busy", MIF_INT, 4, "b"),
    {"sig_ipc.msg", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = e_usr_rw}, KOVA_AT(vorn_kova_usr_entity, sig_ipc.msg), 0, 0},
    USR_INFO("net_ipc.msg", MIF_HINT, 4, "B"),
    USR_INFO("net_assign_queued", MIF_INT, 4, "q"),
    USR_INFO("can_start_net_assign", MIF_INT, 4, "c"),
    USR_INFO("self", MIF_ASCIIZ, 0, "Y"),
    {"Exception", MIF_DIR, 0, KOVA_HANDLER, 0, {.handler = e_usr_xcpt_dir}, {0}, 0, 0},
    {"associated", MIF_HINT, 0, KOVA_HANDLER | KOVA_LAST, 4, {.handler = e_usr_info}, KOVA_SELECT("A"), 0, 0},
};

static void* e_usr_dir(void*, man_ctxt* context, int op, void* user) {
  // Unlike the call objects, the client entities are in a single list of the adapter, so the index
  // is directly a position in that list.
  return dir_of(find_usr_e_by_offset(kova_man_adapter(user), context->index), op, usr_entity);
}

extern const man_var kova_man_eusr[] = {
    {"Count", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = e_usr_count}, {0}, 0, 0},
    {"E", MIF_DIR, 0, KOVA_HANDLER | KOVA_ENUM | KOVA_LAST, 0, {.handler = e_usr_dir}, KOVA_ENUMS, 0, 0},
};
