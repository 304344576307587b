#pragma once

#include "kova_fsm.h"

/* Records an unexpected message in the machine's exception record and logs it. */
void net_usr_exception(vorn_kova_fsm* fsm);

struct vorn_kova_usr_entity;
/* Marks the network side of a user entity idle. */
void net_usr_set_idle(vorn_kova_usr_entity* user);
