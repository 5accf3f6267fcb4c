// A doubly linked list of untyped item pointers; nodes are owned, items are not.
#include "script/dlist.h"

#include <assert.h>
#include <stdlib.h>  // calloc, free

#include "platform/sys.h"  // Sys_Fatal

// Keeps head, tail and count in step while items are appended, removed by pointer or popped from
// the front. Structures come zeroed from calloc, so a fresh list is empty and a new node has no
// neighbours until it is linked. Clearing frees the nodes but keeps the DList itself for reuse.
DList *DList_Create(void) {
    DList *list = static_cast<DList *>(calloc(1, sizeof *list));
    if (!list) Sys_Fatal("DList_Create:out of memory");
    return list;
}

void DList_PushBack(DList *list, void *item) {
    assert(list);
    ListNode *node = static_cast<ListNode *>(calloc(1, sizeof *node));
    if (!node) Sys_Fatal("DList_PushBack:out of memory");
    if (!list->tail) {
        list->head = node;
    } else {
        list->tail->next = node;
        node->prev = list->tail;
    }
    list->tail = node;
    node->item = item;
    list->count++;
}

void DList_Clear(DList *list, DListRelease release) {
    assert(list);
    ListNode *node = list->head;
    while (node) {
        // Read before the node is freed, since its links are gone afterwards.
        ListNode *next = node->next;
        if (release) release(node->item);
        free(node);
        node = next;
    }
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
}

void DList_Remove(DList *list, void *item, DListRelease release) {
    assert(list);
    ListNode *node = list->head;
    while (node && node->item != item) node = node->next;
    // An item that is not in the list changes nothing, and release is not called.
    if (!node) return;

    if (node->prev) node->prev->next = node->next;
    else list->head = node->next;
    if (node->next) node->next->prev = node->prev;
    else list->tail = node->prev;
    list->count--;

    // The node is already unlinked here, so release sees a consistent list.
    if (release) release(node->item);
    free(node);
}

void *DList_PopFront(DList *list) {
    assert(list);
    if (list->count <= 0 || !list->head) Sys_Fatal("DList_PopFront:list empty!");
    ListNode *node = list->head;
    void *item = node->item;
    list->head = node->next;
    // Popping the only node must clear tail too, or the next DList_PushBack would link onto freed
    // memory.
    if (list->head) list->head->prev = nullptr;
    else list->tail = nullptr;
    list->count--;
    free(node);
    return item;
}
