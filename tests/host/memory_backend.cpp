/*
 * Runs the registry operations of contract/backend.h on the in-memory registry that
 * UseRegistryUnderTest sets up. One group of functions finds a value through the registry's own
 * Find, while the other compares the stored UTF-16 name and deals in stored bytes. Lookups and
 * deletions of both groups work on the same Memory().
 */
#include "contract/backend.h"
#include "support/memory_registry.h"

void UseRegistryUnderTest() { UseMemoryPlatform(); }

std::vector<RecordedBox> RecordedBoxes() { return Fakes().boxes; }

RegistryRoot ScratchRoot() { return CurrentUserRoot; }
const char* ScratchPath() { return "Software\\QuorvaneTest\\Scratch"; }

void RemoveKey(RegistryRoot root, const char* path) { Memory().RemoveKey(root, path); }
bool KeyExists(RegistryRoot root, const char* path) { return Memory().HasKey(root, path); }

// The in-memory registry takes every write: no failure to place.
void PutRaw(RegistryRoot root, const char* path, const std::string& name, std::uint32_t type,
            const std::string& data, const char*, int) {
    Memory().Put(root, path, name, type, AsStored(type, data));
}

bool GetRaw(RegistryRoot root, const char* path, const std::string& name, RawValue* out) {
    const MemoryValue* v = Memory().Find(root, path, name);
    // On a miss *out keeps what the caller had in it.
    if (!v) return false;
    *out = *v;
    return true;
}

// Find decides which value the name means, and comparing addresses turns its pointer into the
// iterator that erase needs. A name it cannot find erases nothing.
void DeleteRaw(RegistryRoot root, const char* path, const std::string& name) {
    std::vector<MemoryValue>& values = Memory().Key(root, path);
    for (auto it = values.begin(); it != values.end(); ++it)
        if (Memory().Find(root, path, name) == &*it) {
            values.erase(it);
            // Erasing invalidates the iterator, so the loop must not go on.
            return;
        }
}

std::vector<RawValue> ListRaw(RegistryRoot root, const char* path) {
    std::vector<RawValue> out;
    if (!Memory().HasKey(root, path)) return out;
    for (const MemoryValue& v : Memory().Key(root, path)) out.push_back(v);
    return out;
}

void PutStoredValue(RegistryRoot root, const char* path, const std::u16string& name,
                    std::uint32_t type, const std::string& bytes, const char*, int) {
    PutStored(root, path, name, type, bytes);
}

// A missing key and a missing value give the same marker, which keeps both apart from a value
// whose data is empty.
std::string StoredBytes(RegistryRoot root, const char* path, const std::u16string& name) {
    if (!Memory().HasKey(root, path)) return "<absent>";
    for (const MemoryValue& v : Memory().Key(root, path))
        if (StoredName(v) == name) return StoredData(v);
    return "<absent>";
}

void DeleteStoredValue(RegistryRoot root, const char* path, const std::u16string& name) {
    std::vector<MemoryValue>& values = Memory().Key(root, path);
    for (auto it = values.begin(); it != values.end(); ++it)
        if (StoredName(*it) == name) {
            values.erase(it);
            return;
        }
}
