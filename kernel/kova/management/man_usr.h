/* The serving state of a client management entity on a virtual adapter. */
#pragma once

#include "kova_fsm.h"
#include "kova_ie.h"
#include "kova_usr_entity.h"

#define KOVA_MAN_REQUEST_SIZE 270
#define KOVA_MAN_ANSWER_SIZE 2152
/* One byte of the answer buffer stays free for the closing zero. */
#define KOVA_MAN_ANSWER_LIMIT (KOVA_MAN_ANSWER_SIZE - 1)

struct vorn_kova_man_usr {
  vorn_u16 request_length;
  vorn_u8 request[KOVA_MAN_REQUEST_SIZE];
  vorn_u16 answer_length;
  vorn_u8 answer[KOVA_MAN_ANSWER_SIZE];
  vorn_u8 indication;
  vorn_u32 value_scratch; /* the number a read handler answers; copied out at once */
  vorn_kova_ie_list ie; /* the capabilities the Info views build */
};

/* ManagementUsr: the one machine of a client management entity. */
#define MAN_USR_STATES(X) X(ManUsrAssigned, 0) X(ManUsrRemoved, 1)
VORN_KOVA_MACHINE(ManagementUsr, vorn_kova_usr_entity, MAN_USR_STATES)

/* The site an unexpected message is recorded with. */
#define MAN_USR_EXCEPTION_SITE 52
/* A read answer that has no element, or no room left for one. */
#define MAN_USR_SITE_NO_ELEMENT 3331
#define MAN_USR_SITE_ANSWER_FULL 3328
