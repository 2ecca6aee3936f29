// Lists of entry pointers that the stored services keep in several orders:
// insertion by bisection, lookup and removal of one entry.
#pragma once

#include "common/base/public/gvector.h"

// Inserts entry after every element that does not order after it.
template <typename Entry, typename Order>
void InsertSorted(GVector<Entry*>* list, Entry* entry, Order order) {
  int low = 0;
  int high = list->count();
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (order(*(*list)[middle], *entry) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  list->Insert(list->begin() + low, 1, &entry);
}

// -1 when absent.
template <typename Entry>
int IndexOf(const GVector<Entry*>& list, const Entry* entry) {
  for (int i = 0; i < list.count(); ++i) {
    if (list[i] == entry) return i;
  }
  return -1;
}

template <typename Entry>
void EraseFrom(GVector<Entry*>* list, const Entry* entry) {
  int index = IndexOf(*list, entry);
  if (index >= 0) list->Erase(list->begin() + index, 1);
}
