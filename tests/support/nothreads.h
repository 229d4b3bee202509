// A host that is out of threads.
#pragma once

#include <pthread.h>

#include <cstddef>

// While it lives no thread can begin, because each would need a stack beyond the address space.
class NoThreads {
public:
    NoThreads() {
        pthread_getattr_default_np(&m_previous);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, size_t{1} << 60);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoThreads() {
        pthread_setattr_default_np(&m_previous);
        pthread_attr_destroy(&m_previous);
    }
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;

private:
    pthread_attr_t m_previous;
};
