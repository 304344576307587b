/* "Status" of a virtual adapter's management tree: its members, its first exceptions, its
 * card-side call objects, client entities and transfer applications. */
#include "kova_man.h"

// A namespace-scope const is private to its file in C++ unless declared extern, so the keyword is
// what lets kova_man_status point at these tables.
extern const man_var kova_man_xdi[];
extern const man_var kova_man_exdi[];
extern const man_var kova_man_eusr[];
extern const man_var kova_man_ect[];

/* Status\Exception: the adapter's first core exception. */
static void* e_kova_xcpt_info(void*, man_ctxt* context, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  const vorn_kova_exception* x = &kova_man_adapter(user)->exception;
  char selector = kova_man_selector(context);
  // A null file means that no exception is recorded. Then only selector 'S' gets an answer, the
  // text NONE; once one is recorded, 'S' falls to the default and yields null, while the other
  // selectors start to answer.
  if (!x->file)
    return selector == 'S' ? (void*)"NONE" : nullptr;
  switch (selector) {
    case 'M': return (void*)x->message;
    case 'F': return (void*)x->file;
    case 'L': return x->line ? kova_man_number(user, (vorn_u32)x->line) : nullptr;
    case 'N': return (void*)x->note;
    case 'O': return x->originator ? kova_man_ident(user, x->originator) : nullptr;
    default: return nullptr;
  }
}

/* Status\LastException: the first saved machine exception. */
static void* e_kova_xcpt_info_last(void*, man_ctxt* context, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  const vorn_kova_saved_exception* s = &kova_man_adapter(user)->saved_exception;
  char selector = kova_man_selector(context);
  // Here kind is the mark of a saved exception, as file is for the core exception above, and the
  // same split between 'S' and the other selectors follows from it.
  if (!s->kind)
    return selector == 'S' ? (void*)"NONE" : nullptr;
  switch (selector) {
    case 'K': return (void*)s->kind;
    case 'A': return (void*)s->last_state;
    case 'P': return (void*)s->prev_state;
    // 'M' and 'm' differ only in case, capital for the last message and small for the previous
    // one, so the selector must not be case-folded.
    case 'M': return (void*)s->last_message;
    case 'm': return (void*)s->prev_message;
    case 'L': return s->line ? kova_man_number(user, (vorn_u32)s->line) : nullptr;
    case 'I': return s->ident ? kova_man_ident(user, s->ident) : nullptr;
    default: return nullptr;
  }
}

// One handler serves the whole table and tells the rows apart by the selector character. A
// directory row holds just a pointer to its table, no row count, so KOVA_LAST has to stay on the
// final row.
static const man_var exception[] = {
    {"Xcpt message", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info}, KOVA_SELECT("M"), 0, 0},
    {"Xcpt file", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info}, KOVA_SELECT("F"), 0, 0},
    {"Xcpt line", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = e_kova_xcpt_info}, KOVA_SELECT("L"), 0, 0},
    {"Xcpt note", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info}, KOVA_SELECT("N"), 0, 0},
    {"Xcpt originator", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = e_kova_xcpt_info}, KOVA_SELECT("O"), 0, 0},
    {"Xcpt status", MIF_ASCIIZ, 0, KOVA_HANDLER | KOVA_LAST, 0, {.handler = e_kova_xcpt_info}, KOVA_SELECT("S"), 0, 0},
};

static const man_var last_exception[] = {
    {"Owner type", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("K"), 0, 0},
    {"Last state", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("A"), 0, 0},
    {"Prev state", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("P"), 0, 0},
    {"Last message", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("M"), 0, 0},
    /* spelled as the management clients know it */
    {"Prev nessage", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("m"), 0, 0},
    {"Xcpt line", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("L"), 0, 0},
    {"Ident", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("I"), 0, 0},
    {"Xcpt status", MIF_ASCIIZ, 0, KOVA_HANDLER | KOVA_LAST, 0, {.handler = e_kova_xcpt_info_last}, KOVA_SELECT("S"), 0, 0},
};

// The extern gives this table the external linkage that the root table needs to refer to it. A row
// added after ECTAppl has to take over KOVA_LAST.
extern const man_var kova_man_status[] = {
    {"XDI", MIF_DIR, 0, 0, 0, {.table = kova_man_xdi}, {0}, 0, 0},
    {"Exception", MIF_DIR, 0, 0, 0, {.table = exception}, {0}, 0, 0},
    {"LastException", MIF_DIR, 0, 0, 0, {.table = last_exception}, {0}, 0, 0},
    {"EXdi", MIF_DIR, 0, 0, 0, {.table = kova_man_exdi}, {0}, 0, 0},
    {"EUsr", MIF_DIR, 0, 0, 0, {.table = kova_man_eusr}, {0}, 0, 0},
    {"ECTAppl", MIF_DIR, 0, KOVA_LAST, 0, {.table = kova_man_ect}, {0}, 0, 0},
};
