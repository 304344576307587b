/* Socket buffers, as the tty write queue uses them. */
#pragma once

/* Describes a byte buffer that can be linked into a list, the list head that counts its buffers in
   qlen, and the calls that fill, drain and queue them. */
struct sk_buff {
  struct sk_buff* next;
  struct sk_buff* prev;
  unsigned int len;
  unsigned char* head;
  unsigned char* data;
  unsigned char* tail;
  unsigned char* end;
};

struct sk_buff_head {
  struct sk_buff* next;
  struct sk_buff* prev;
  unsigned int qlen;
};

#pragma GCC visibility push(default)
extern "C" {
struct sk_buff* alloc_skb(unsigned int size, int priority);
void kfree_skb(struct sk_buff* skb);
unsigned char* skb_put(struct sk_buff* skb, unsigned int len);
unsigned char* skb_pull(struct sk_buff* skb, unsigned int len);
void skb_queue_head_init(struct sk_buff_head* list);
void skb_queue_tail(struct sk_buff_head* list, struct sk_buff* skb);
void skb_queue_head(struct sk_buff_head* list, struct sk_buff* skb);
struct sk_buff* skb_dequeue(struct sk_buff_head* list);
struct sk_buff* skb_peek(struct sk_buff_head* list);
void skb_queue_purge(struct sk_buff_head* list);
}
#pragma GCC visibility pop

static inline unsigned int skb_queue_len(const struct sk_buff_head* list) { return list->qlen; }
/* With tail 100 and end 128 bytes past head, 28 bytes are left. tail must not pass end, or the
   cast turns the negative difference into a huge count. */
static inline unsigned int skb_tailroom(const struct sk_buff* skb) { return (unsigned int)(skb->end - skb->tail); }
