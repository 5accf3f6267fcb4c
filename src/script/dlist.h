// A doubly linked list of untyped item pointers.
#pragma once

#include <stdint.h>

struct ListNode {
    ListNode *prev;  // none for the first
    ListNode *next;  // none for the last
    void *item;      // not owned; Clear/Remove may release it through the caller's function
};

struct DList {
    ListNode *head;
    ListNode *tail;
    int32_t count;
};

typedef void (*DListRelease)(void *item);

DList *DList_Create(void);
void DList_PushBack(DList *list, void *item);
void DList_Clear(DList *list, DListRelease release);  // release may be none
void DList_Remove(DList *list, void *item, DListRelease release);  // first node holding item
void *DList_PopFront(DList *list);  // fatal "DList_PopFront:list empty!" when empty
