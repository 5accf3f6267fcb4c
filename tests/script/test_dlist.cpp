// The list module: order, links, removal by identity, releasing, and the empty pop.
#include <string.h>

#include <string>
#include <vector>

#include "harness/harness.h"
#include "script/dlist.h"

namespace {

// Exercises a doubly linked list of untyped pointers. The fixture creates a list before a test,
// the tests push addresses or heap strings into it, and Items walks it in both directions to check
// links and count before handing back the order. Record, passed as the release function, appends
// to the shared vector released, so a test can compare which items were let go and in what order.
// That vector outlives a test, so SetUp must empty it.
std::vector<void *> released;
void Record(void *item) { released.push_back(item); }

// Walks both ways and checks every invariant of a well-formed list; returns the items.
std::vector<void *> Items(const DList *list) {
    std::vector<void *> forward;
    // Trails n by one node: the head must have a null prev, and after the loop last must equal
    // tail. In an empty list both are null.
    const ListNode *last = nullptr;
    for (const ListNode *n = list->head; n; n = n->next) {
        EXPECT_EQ(last, n->prev) << "prev link of node " << forward.size();
        forward.push_back(n->item);
        last = n;
    }
    EXPECT_EQ(last, list->tail);
    EXPECT_EQ(static_cast<int>(forward.size()), list->count);
    std::vector<void *> backward;
    // Inserting at the front turns the tail-to-head walk back into head-to-tail order, so the two
    // vectors compare directly.
    for (const ListNode *n = list->tail; n; n = n->prev) backward.insert(backward.begin(), n->item);
    EXPECT_EQ(forward, backward);
    if (list->count == 0) {
        EXPECT_EQ(nullptr, list->head);
        EXPECT_EQ(nullptr, list->tail);
    }
    return forward;
}

class DListTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        released.clear();
        list = DList_Create();
    }
    void TearDown() override {
        // The null release function drops the nodes alone, because the usual items are members of
        // this fixture and not heap blocks. Clearing keeps the list record, which therefore needs
        // its own free.
        DList_Clear(list, nullptr);
        free(list);
        EngineTest::TearDown();
    }
    DList *list = nullptr;
    // The tests use the addresses as identities and do not read the values.
    int a = 1, b = 2, c = 3, d = 4;
};

TEST_F(DListTest, CreateIsEmptyAndPushBackKeepsOrder) {
    EXPECT_EQ(0, list->count);
    EXPECT_EQ(nullptr, list->head);
    EXPECT_EQ(nullptr, list->tail);
    DList_PushBack(list, &a);
    EXPECT_EQ((std::vector<void *>{&a}), Items(list));
    DList_PushBack(list, &b);
    DList_PushBack(list, &c);
    EXPECT_EQ((std::vector<void *>{&a, &b, &c}), Items(list));
}

TEST_F(DListTest, PopFrontReturnsInOrderWithoutReleasing) {
    DList_PushBack(list, &a);
    DList_PushBack(list, &b);
    EXPECT_EQ(&a, DList_PopFront(list));
    EXPECT_EQ((std::vector<void *>{&b}), Items(list));
    EXPECT_EQ(&b, DList_PopFront(list));
    EXPECT_EQ(std::vector<void *>{}, Items(list));
    DList_PushBack(list, &c);  // usable again after emptying
    EXPECT_EQ((std::vector<void *>{&c}), Items(list));
}

TEST_F(DListTest, PopFrontOnEmptyIsFatal) {
    try {
        DList_PopFront(list);
        FAIL() << "no fatal report";
    } catch (const FatalError &e) {
        EXPECT_STREQ("DList_PopFront:list empty!", e.what());
    }
    EXPECT_EQ(std::vector<void *>{}, Items(list));
}

TEST_F(DListTest, RemoveByIdentity) {
    // Same content, different identity: only the given pointer goes.
    char twin1[] = "same", twin2[] = "same";
    // The member released is the expected sequence; inside the loop, k.released is compared with
    // the namespace vector of the same name.
    struct Case {
        const char *what;
        std::vector<void *> before;
        void *remove;
        std::vector<void *> after;
        std::vector<void *> released;
    };
    const std::vector<Case> cases = {
        {"head", {&a, &b, &c}, &a, {&b, &c}, {&a}},
        {"middle", {&a, &b, &c}, &b, {&a, &c}, {&b}},
        {"tail", {&a, &b, &c}, &c, {&a, &b}, {&c}},
        {"only node", {&a}, &a, {}, {&a}},
        {"first of two equal pointers", {&b, &a, &b}, &b, {&a, &b}, {&b}},
        {"equal content, other identity", {twin1, twin2}, twin2, {twin1}, {twin2}},
        {"absent item: nothing changes", {&a, &b}, &d, {&a, &b}, {}},
        {"empty list", {}, &a, {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Empties the list without calling Record and then resets the vector, so what released
        // holds below comes from DList_Remove alone.
        DList_Clear(list, nullptr);
        released.clear();
        for (void *item : k.before) DList_PushBack(list, item);
        DList_Remove(list, k.remove, Record);
        EXPECT_EQ(k.after, Items(list));
        EXPECT_EQ(k.released, released);
    }
    // Without a release function the item is only unlinked.
    DList_Clear(list, nullptr);
    DList_PushBack(list, &a);
    DList_Remove(list, &a, nullptr);
    EXPECT_EQ(std::vector<void *>{}, Items(list));
}

TEST_F(DListTest, ClearReleasesEveryItemHeadToTailAndKeepsTheRecord) {
    DList_PushBack(list, &a);
    DList_PushBack(list, &b);
    DList_PushBack(list, &c);
    DList_Clear(list, Record);
    EXPECT_EQ((std::vector<void *>{&a, &b, &c}), released);
    EXPECT_EQ(std::vector<void *>{}, Items(list));
    DList_Clear(list, Record);  // clearing an empty list is harmless
    // Still three entries, so the second clear passed nothing to Record a second time.
    EXPECT_EQ(3u, released.size());
    DList_PushBack(list, &d);
    EXPECT_EQ((std::vector<void *>{&d}), Items(list));
}

TEST_F(DListTest, ClearWithFreeOwnsHeapItems) {
    // Every strdup makes a separate block, which the clear below must free; the clear in TearDown
    // would drop nodes and leave the strings behind.
    for (int i = 0; i < 3; i++) DList_PushBack(list, strdup("heap item"));
    DList_Clear(list, free);  // leak checkers see the items go
    EXPECT_EQ(std::vector<void *>{}, Items(list));
}

}  // namespace
