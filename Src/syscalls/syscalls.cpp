// The C library's hooks: standard output goes to the debugger's trace port, the heap is
// the fixed block the linker reserves after the zeroed data.
#include <errno.h>
#include <stddef.h>
#include <sys/types.h>

#include "stm32f10x.h"

struct _reent;

extern "C" {
extern char __heap_start__[];
extern char __heap_end__[];

ssize_t _write_r(struct _reent* reent, int file, const void* ptr, size_t len);
void* _sbrk_r(struct _reent* reent, ptrdiff_t nbytes);
ssize_t _read_r(struct _reent* reent, int file, void* ptr, size_t len);
int _close_r(struct _reent* reent, int file);
off_t _lseek_r(struct _reent* reent, int file, off_t offset, int whence);
}

static char* heap_end = NULL;

static bool TracePortOpen(void)
{
    // Without a debugger attached and channel 0 enabled the wait below could spin forever, so all
    // four switches are tested first.
    return (CoreDebug->DHCSR & CoreDebug_DHCSR_C_DEBUGEN) && (CoreDebug->DEMCR & CoreDebug_DEMCR_TRCENA) &&
           (ITM->TCR & ITM_TCR_ITMENA) && (ITM->TER & 1u);
}

extern "C" ssize_t _write_r(struct _reent*, int, const void* ptr, size_t len)
{
    const unsigned char* bytes = (const unsigned char*)ptr;
    for (size_t i = 0; i < len; i++)
    {
        // Tested again for each byte, so the rest of the text is dropped once the port closes.
        if (!TracePortOpen())
            break;
        while ((ITM->PORT[0].u32 & 1u) == 0)
        {
        }
        ITM->PORT[0].u8 = bytes[i];
    }
    // Claims the full length even for dropped text, so the C library sees no write error when no
    // debugger listens.
    return (ssize_t)len;
}

extern "C" void* _sbrk_r(struct _reent*, ptrdiff_t nbytes)
{
    if (heap_end == NULL)
        heap_end = __heap_start__;
    // Compares with the room left, so a request for exactly that much still fits; a negative
    // nbytes passes and gives memory back.
    if (nbytes > __heap_end__ - heap_end)
    {
        errno = ENOMEM;
        return (void*)-1;
    }
    char* previous = heap_end;
    heap_end += nbytes;
    return previous;
}

// Zero bytes read means end of file.
extern "C" ssize_t _read_r(struct _reent*, int, void*, size_t) { return 0; }
extern "C" int _close_r(struct _reent*, int) { return -1; }
extern "C" off_t _lseek_r(struct _reent*, int, off_t, int) { return 0; }
