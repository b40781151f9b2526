#include "Platform/Linux/ObjectTable.h"

#include <map>
#include <mutex>

namespace
{
struct Entry
{
    std::shared_ptr<KernelObject> object;
    int references = 0;
    uint64_t key = 0;   // of a service or parent entry, else 0
};

// The upper half of a key tells the kind and the lower half holds the id, so service 5
// (0x100000005) and parent 5 (0x200000005) do not collide, and no key is 0.
enum : uint64_t
{
    serviceKey = uint64_t (1) << 32,
    parentKey = uint64_t (2) << 32
};

struct Table
{
    std::mutex lock;
    std::map<io_object_t, Entry> entries;
    std::map<uint64_t, io_object_t> byKey;
    io_object_t nextHandle = 0x1003;

    // The caller holds the lock. Handles go up by 4, 0x1003 and then 0x1007; after a wrap-around
    // the loop steps over 0 and numbers still in use.
    io_object_t Insert (std::shared_ptr<KernelObject> object, uint64_t key)
    {
        io_object_t handle = nextHandle;
        while (handle == 0 || entries.count (handle) != 0)
            ++handle;
        nextHandle = handle + 4;
        entries[handle] = { std::move (object), 1, key };
        if (key != 0)
            byKey[key] = handle;
        return handle;
    }

    // Takes the entry out; the caller lets the object go outside the lock,
    // since its destructor may release other handles.
    std::shared_ptr<KernelObject> Erase (std::map<io_object_t, Entry>::iterator it)
    {
        // Dropping the key as well means that the next request for the same service makes a new
        // handle.
        auto object = std::move (it->second.object);
        if (it->second.key != 0)
            byKey.erase (it->second.key);
        entries.erase (it);
        return object;
    }
};

// Never destroyed: a thread still at work while the process ends (a unit
// worker in a scan when exit() runs the static destructors) finds the table
// whole, never freed under it.
Table& TheTable()
{
    static Table& table = *new Table;
    return table;
}

// Finds the keyed handle and adds a reference, or makes a new one.
template <typename MakeObject>
io_object_t KeyedHandle (uint64_t key, MakeObject make)
{
    Table& table = TheTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    if (auto it = table.byKey.find (key); it != table.byKey.end())
    {
        Entry& entry = table.entries[it->second];
        ++entry.references;
        return it->second;
    }
    return table.Insert (make(), key);
}
}

// Releases the handles nobody took from the iterator. It takes the table's lock for each, so it
// must not run with that lock held.
NotificationIterator::~NotificationIterator()
{
    for (const io_object_t object : pending)
        ObjectTable::Release (object);
}

namespace ObjectTable
{
io_object_t Add (std::shared_ptr<KernelObject> object)
{
    Table& table = TheTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    return table.Insert (std::move (object), 0);
}

io_object_t ServiceHandle (const UnitWire::ServiceRecord& record)
{
    return KeyedHandle (serviceKey | record.serviceId,
                        [&] { return std::make_shared<ServiceObject> (record.serviceId, record.parentId); });
}

io_object_t ParentHandle (uint32_t serviceId, uint32_t parentId)
{
    return KeyedHandle (parentKey | parentId, [&] { return std::make_shared<ParentObject> (serviceId, parentId); });
}

// The result keeps the object alive but not the handle, whose count is unchanged.
std::shared_ptr<KernelObject> Find (io_object_t handle)
{
    Table& table = TheTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    const auto it = table.entries.find (handle);
    return it == table.entries.end() ? nullptr : it->second.object;
}

kern_return_t Retain (io_object_t handle)
{
    Table& table = TheTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    const auto it = table.entries.find (handle);
    if (it == table.entries.end())
        return kIOReturnBadArgument;
    ++it->second.references;
    return kIOReturnSuccess;
}

kern_return_t Release (io_object_t handle)
{
    // Declared outside the inner block, so that the object is destroyed once the lock is free.
    std::shared_ptr<KernelObject> last;
    {
        Table& table = TheTable();
        const std::lock_guard<std::mutex> guard (table.lock);
        const auto it = table.entries.find (handle);
        if (it == table.entries.end())
            return kIOReturnBadArgument;
        if (--it->second.references == 0)
            last = table.Erase (it);
    }
    return kIOReturnSuccess;
}

void Remove (io_object_t handle)
{
    // Declared before the guard and so destroyed after it, when the lock is free again.
    std::shared_ptr<KernelObject> removed;
    Table& table = TheTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    if (const auto it = table.entries.find (handle); it != table.entries.end())
        removed = table.Erase (it);
}
}

size_t VrxLiveIOHandleCount()
{
    Table& table = TheTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    return table.entries.size();
}
