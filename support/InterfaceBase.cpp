#include "support/InterfaceBase.h"

#include <cstdio>

std::string TGUID::ToString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(Data1),
                static_cast<unsigned>(Data2), static_cast<unsigned>(Data3), Data4[0], Data4[1], Data4[2], Data4[3],
                Data4[4], Data4[5], Data4[6], Data4[7]);
  return buf;
}

HResult TiUnknownImp::QueryInterface(const TGUID& iid, void** Obj) {
  if (!Obj) return kE_POINTER;
  *Obj = InterfaceFor(iid);
  return *Obj ? kS_OK : kE_NOINTERFACE;
}

int32_t TiUnknownImp::_AddRef() { return -1; }

int32_t TiUnknownImp::_Release() { return -1; }

void* TiUnknownImp::InterfaceFor(const TGUID& iid) {
  return Offer<IInterface>(this, iid);
}
