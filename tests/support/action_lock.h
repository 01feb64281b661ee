// What the tests and the end-to-end driver reach of the action lock beyond the platform layer's
// header: its names and a table of namespace functions in the place of the system's. The names
// and UseLockNamespaceFunctions are defined once, in platform/win32_platform.cpp.
#pragma once

#include <cwchar>

#include "platform/platform.h"
#include "platform/win32_platform.h"

// The lock's name where the system has no private namespaces, in Global\ (any program can take
// it), and the name of the namespace and of its boundary elsewhere.
extern const wchar_t* const OldActionLockName;
extern const wchar_t* const ActionLockNamespaceName;

// True unless the lock is the old name: the system has private namespaces (ActionLockName).
inline bool ActionLockInPrivateNamespace() {
    const wchar_t* name = ActionLockName();
    return !name || std::wcscmp(name, OldActionLockName) != 0;
}

// The functions the lock's namespace is made with, in this order: CreateBoundaryDescriptorW,
// AddSIDToBoundaryDescriptor, DeleteBoundaryDescriptor, CreatePrivateNamespaceW,
// OpenPrivateNamespaceW. UseLockNamespaceFunctions puts a test's table in the place of the
// system's (null: the system's again) and forgets the lock's place, so that the next call
// decides it anew; a namespace already made is left open.
using LockNamespaceFunctions = SystemFunction[5];
void UseLockNamespaceFunctions(LockNamespaceFunctions* functions);
