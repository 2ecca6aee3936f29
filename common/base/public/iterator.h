// Iterator: the abstract forward iterator over a sequence of values; callers
// loop while HasCurrent, reading GetCurrent and calling Next.
#pragma once

template <typename T>
class Iterator {
 public:
  virtual ~Iterator() {}
  virtual void Next() = 0;
  virtual T GetCurrent() const = 0;
  virtual bool HasCurrent() const = 0;
};
