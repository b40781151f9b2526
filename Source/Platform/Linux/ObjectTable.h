#pragma once

#include "Platform/Linux/KernelObjects.h"

#include <memory>

// The handles of this process: 32-bit names for kernel objects, each with a
// reference count. A service or parent entry has one handle for as long as
// anyone holds it, so the same service always compares equal.
namespace ObjectTable
{
// A new handle with one reference.
io_object_t Add (std::shared_ptr<KernelObject> object);

// The handle of the service (or its parent), with one more reference; a new
// handle if nobody holds one. A known service's description is refreshed.
io_object_t ServiceHandle (const UnitWire::ServiceRecord& record);
io_object_t ParentHandle (uint32_t serviceId, uint32_t parentId);

std::shared_ptr<KernelObject> Find (io_object_t handle);

template <typename T>
std::shared_ptr<T> FindAs (io_object_t handle)
{
    return std::dynamic_pointer_cast<T> (Find (handle));
}

kern_return_t Retain (io_object_t handle);
kern_return_t Release (io_object_t handle);

// Drops the handle whatever its count (a closed connection).
void Remove (io_object_t handle);
}
