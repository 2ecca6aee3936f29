// What the services ask before and after using the network: whether it may
// be used now, the count of failed uses behind that answer, and the override
// that lets the network be used freely while the application is in front.
#pragma once

class NetworkUseAdapter {
 public:
  virtual ~NetworkUseAdapter();
  virtual void CountUse() = 0;
  virtual void ClearUseCount() = 0;
  virtual void ClearOverride() = 0;
  virtual void SetOverride() = 0;
  virtual bool MayUseNetwork() = 0;
  virtual bool HasOverride() = 0;
};
