#pragma once

#include "kova_fsm.h"

/* Records an unexpected message in the machine's exception record and logs it. */
void sig_usr_exception(vorn_kova_fsm* fsm);

struct vorn_kova_usr_entity;
/* Requests the signaling machine refuses outright; none until the request filter is built. */
int sig_usr_filter_illegal_request(vorn_u32 message, vorn_kova_usr_entity* user);
