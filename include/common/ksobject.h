// The root of the type tests, and the two small interfaces that many classes implement.
#pragma once

#include <type_traits>

#include "common/ksclassid.h"
#include "common/kstypes.h"

class KSCStream;

// Usually a virtual base. Objects are never deleted through it.
class KSCObject {
public:
    // TRUE for the class's own number and for those of the bases that it consults. These are not
    // always all of its bases, and callers rely on that: a processor is not `keClassCollaborator`.
    virtual boolean_t IsA(teKSClassID id) const;

    // The number of the nearest class that has one.
    virtual teKSClassID GetClassID() const;
};

// What the base's own `IsA` answers, whatever the object's class.
template <class Base>
boolean_t kclBaseIsA(const Base& object, teKSClassID id) {
    return object.Base::IsA(id);
}

// The body of a class's `IsA`: TRUE for `own`, the class's number, and for whatever one of `Bases`,
// the bases that it consults, answers TRUE to.
template <class... Bases, class Self>
boolean_t kclIsA(const Self& self, teKSClassID own, teKSClassID id) {
    return id == own || (kclBaseIsA<Bases>(self, id) || ...);
}

// The same for a class whose own `GetClassID` gives its number, so that it is written once.
template <class... Bases, class Self>
boolean_t kclIsA(const Self& self, teKSClassID id) {
    static_assert(std::is_same_v<decltype(&Self::GetClassID), teKSClassID (Self::*)() const>,
                  "the class must answer GetClassID itself");
    return kclIsA<Bases...>(self, self.Self::GetClassID(), id);
}

// An object that stores itself as the words of a `KSCStream`, its base class's words first.
class KSCPersistent {
public:
    virtual ~KSCPersistent() = default;

    // FALSE when the stream did not take every word.
    virtual boolean_t PutTo(KSCStream& stream) const = 0;

    // Reads exactly what `PutTo` wrote; FALSE when the stream ends before that.
    virtual boolean_t GetFrom(KSCStream& stream) = 0;
};

// A walk through a container. A fresh or reset iterator stands before the first item.
class KSCIterator {
public:
    virtual ~KSCIterator() = default;

    // Each moves by one and answers whether an item is there.
    virtual boolean_t Next() = 0;
    virtual boolean_t Prev() = 0;

    virtual void Reset() = 0;
    virtual boolean_t IsItemAvailable() const = 0;
};
