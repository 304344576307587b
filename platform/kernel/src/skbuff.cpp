/*
 * Allocates network buffers and links them into doubly linked queues. A buffer is a header block
 * and a separate data block: skb_put() moves the tail on to add bytes and skb_pull() moves the
 * data pointer on to take them off the front. A queued buffer is linked through its own next and
 * prev, so it can be in one queue at a time. The queue functions take no lock.
 */
#include <linux24/skbuff.h>
#include <linux24/vmalloc.h>

extern "C" {

sk_buff* alloc_skb(unsigned int size, int priority) {
  auto* skb = static_cast<sk_buff*>(kmalloc(sizeof(sk_buff), priority));
  if (!skb)
    return nullptr;
  skb->head = static_cast<unsigned char*>(kmalloc(size ? size : 1, priority));
  if (!skb->head) {
    kfree(skb);
    return nullptr;
  }
  skb->next = skb->prev = nullptr;
  skb->len = 0;
  skb->data = skb->tail = skb->head;
  skb->end = skb->head + size;
  return skb;
}

void kfree_skb(sk_buff* skb) {
  if (!skb)
    return;
  // head is freed and not data, since skb_pull() may have moved data away from the start of the
  // block.
  kfree(skb->head);
  kfree(skb);
}

unsigned char* skb_put(sk_buff* skb, unsigned int len) {
  unsigned char* old_tail = skb->tail;
  skb->tail += len;
  skb->len += len;
  return old_tail;
}

unsigned char* skb_pull(sk_buff* skb, unsigned int len) {
  // Asking for more than is held changes nothing and returns null.
  if (len > skb->len)
    return nullptr;
  skb->len -= len;
  skb->data += len;
  return skb->data;
}

// A queue: next is its first buffer, prev its last, both null when empty.
void skb_queue_head_init(sk_buff_head* list) {
  list->next = list->prev = nullptr;
  list->qlen = 0;
}

void skb_queue_tail(sk_buff_head* list, sk_buff* skb) {
  skb->next = nullptr;
  skb->prev = list->prev;
  if (list->prev)
    list->prev->next = skb;
  else
    list->next = skb;
  list->prev = skb;
  list->qlen++;
}

void skb_queue_head(sk_buff_head* list, sk_buff* skb) {
  skb->prev = nullptr;
  skb->next = list->next;
  if (list->next)
    list->next->prev = skb;
  else
    list->prev = skb;
  list->next = skb;
  list->qlen++;
}

sk_buff* skb_peek(sk_buff_head* list) { return list->next; }

sk_buff* skb_dequeue(sk_buff_head* list) {
  sk_buff* skb = list->next;
  if (!skb)
    return nullptr;
  list->next = skb->next;
  if (list->next)
    list->next->prev = nullptr;
  else
    list->prev = nullptr;
  // Cleared links let the buffer go into another queue without a trace of this one.
  skb->next = skb->prev = nullptr;
  list->qlen--;
  return skb;
}

void skb_queue_purge(sk_buff_head* list) {
  while (sk_buff* skb = skb_dequeue(list))
    kfree_skb(skb);
}

}
