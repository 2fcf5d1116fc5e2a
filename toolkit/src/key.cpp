// Keyboard handler, key queue and key tables.
#include "toolkit/key.h"

#include <cstdlib>

#include "pc/dpmi.h"
#include "pc/irq.h"
#include "pc/ports.h"

// The handler's code sits in a section of its own, so that it can be locked.
#define KEY_HANDLER_CODE __attribute__((section("key_handler_code"), noinline))
// The linker supplies these two symbols at the start and end of the key_handler_code section;
// kLocked takes their difference as the size of the code to lock.
extern "C" const char __start_key_handler_code[], __stop_key_handler_code[];

uint8_t keystatus[256];

// A ring shared with the interrupt: KeyHandler writes at bufHead, keyGet reads at bufTail, and
// equal indices mean an empty queue. Both indices wrap by & 0xFF, so 255 is followed by 0.
static uint8_t keyBuffer[256];
static uint8_t keyModBuffer[256];  // the modifiers held as each queued key went down
static uint8_t lastMods;           // those of the key keyGet took last
static volatile int32_t bufHead;
static int32_t bufTail;
// Prefix state between interrupts: 0 for none, 0x80 when the next byte completes an extended key,
// and a higher value while bytes are still to be skipped.
static volatile uint8_t extended;
// A nonzero filterMake entry keeps a press out of both keystatus and the queue; a nonzero
// filterBreak entry leaves keystatus set when the key's release arrives.
static uint8_t filterMake[256];
static uint8_t filterBreak[256];
static PcInterruptHandler oldKeyHandler;

// Indexed by key code. Entries past the last one listed, 0x53, are zero, so extended keys such as
// 0x9C (PadEnter) have no character here.
const uint8_t ScanToAscii[256] = {
    0,   27,  '1', '2', '3', '4', '5',  '6', '7', '8',  '9', '0', '-', '=', 8,   9,   'q',
    'w', 'e', 'r', 't', 'y', 'u', 'i',  'o', 'p', '[',  ']', 13,  0,   'a', 's', 'd', 'f',
    'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v', 'b', 'n', 'm',
    ',', '.', '/', 0,   '*', 0,   ' ',  0,   0,   0,    0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   '7', '8', '9', '-',  '4', '5', '6',  '+', '1', '2', '3', '0', '.',
};

const uint8_t ScanToAsciiShifted[256] = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   9,   'Q',
    'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S', 'D', 'F',
    'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V', 'B', 'N', 'M',
    '<', '>', '?', 0,   '*', 0,   ' ', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   '7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.',
};

const SCANTEXT ScanToText[kScanTextCount] = {
    {0x01, "Esc"},    {0x0E, "Backspace"}, {0x0F, "Tab"},      {0x1C, "Enter"},
    {0x1D, "LCtrl"},  {0x2A, "LShift"},    {0x36, "RShift"},   {0x37, "Pad*"},
    {0x38, "LAlt"},   {0x39, "SpaceBar"},  {0x3A, "CapsLock"}, {0x3B, "F1"},
    {0x3C, "F2"},     {0x3D, "F3"},        {0x3E, "F4"},       {0x3F, "F5"},
    {0x40, "F6"},     {0x41, "F7"},        {0x42, "F8"},       {0x43, "F9"},
    {0x44, "F10"},    {0x45, "NumLock"},   {0x46, "ScrlLock"}, {0x47, "Pad7"},
    {0x48, "Pad8"},   {0x49, "Pad9"},      {0x4A, "Pad-"},     {0x4B, "Pad4"},
    {0x4C, "Pad5"},   {0x4D, "Pad6"},      {0x4E, "Pad+"},     {0x4F, "Pad1"},
    {0x50, "Pad2"},   {0x51, "Pad3"},      {0x52, "Pad0"},     {0x53, "Pad."},
    {0x54, "SysReq"}, {0x57, "F11"},       {0x58, "F12"},      {0x9C, "PadEnter"},
    {0x9D, "RCtrl"},  {0xB5, "Pad/"},      {0xB7, "PrntScrn"}, {0xB8, "RAlt"},
    {0xC5, "Pause"},  {0xC6, "Break"},     {0xC7, "Home"},     {0xC8, "Up"},
    {0xC9, "PgUp"},   {0xCB, "Left"},      {0xCD, "Right"},    {0xCF, "End"},
    {0xD0, "Down"},   {0xD1, "PgDn"},      {0xD2, "Ins"},      {0xD3, "Del"},
};

static bool KeysQueued() {
    return bufHead != bufTail;
}

// Waits until the keyboard controller can take a command.
KEY_HANDLER_CODE static void WaitController() {
    // Bit 1 of port 0x64 is set while the controller still holds unread input. The count bounds
    // the wait, so a controller that never clears the bit cannot hang the interrupt.
    for (int32_t i = 0; i < 0x20000 && (pcInp(0x64) & 0x02); i++) {
    }
}

// The Shift, Ctrl and Alt keys down now, as KM_ bits.
KEY_HANDLER_CODE static uint8_t HeldModifiers() {
    return uint8_t((keystatus[kScanLShift] ? KM_LSHIFT : 0) |
                   (keystatus[kScanRShift] ? KM_RSHIFT : 0) |
                   (keystatus[kScanLCtrl] ? KM_LCTRL : 0) | (keystatus[kScanRCtrl] ? KM_RCTRL : 0) |
                   (keystatus[kScanLAlt] ? KM_LALT : 0) | (keystatus[kScanRAlt] ? KM_RALT : 0));
}

KEY_HANDLER_CODE static void KeyHandler() {
    WaitController();
    // Disables the keyboard while its byte is taken; 0xAE at the end enables it again.
    pcOutp(0x64, 0xAD);
    WaitController();
    const uint8_t byte = pcInp(0x60);
    if ((byte & 0xF0) == 0xE0) {
        // E0 gives 0x80, so E0 then 48 becomes 0xC8, Up. E1 gives 0x81: in E1 1D 45 the 1D only
        // lowers it to 0x80, and 45 then becomes 0xC5, Pause.
        extended = uint8_t(0x80 + (byte & 0x0F));
    } else if (extended > 0x80) {
        extended = uint8_t(extended - 1);
    } else {
        const uint8_t code = uint8_t(extended | (byte & 0x7F));
        extended = 0;
        // Bit 7 of the raw byte marks a release, whereas bit 7 of `code` marks an extended key.
        if (byte < 0x80) {
            if (!filterMake[code]) {
                keystatus[code] = 1;
                keyBuffer[bufHead] = code;
                // Taken after keystatus is set, so the press of a modifier key carries its own
                // bit.
                keyModBuffer[bufHead] = HeldModifiers();
                // Advanced last, so that the queue does not show a key before its code and
                // modifiers are stored.
                bufHead = (bufHead + 1) & 0xFF;
            }
        } else if (!filterBreak[code]) {
            keystatus[code] = 0;
        }
    }
    // Signals end of interrupt to the first interrupt controller, which otherwise would hold back
    // further keyboard interrupts.
    pcOutp(0x20, 0x20);
    WaitController();
    pcOutp(0x64, 0xAE);
}

// The data and code KeyHandler touches, locked so that an interrupt cannot meet a paged-out page.
// Anything new the handler uses belongs here too; bufTail is absent because the handler does not
// read it.
static const DPMI_REGION kLocked[] = {
    {uintptr_t(&extended), sizeof extended},
    {uintptr_t(filterMake), sizeof filterMake},
    {uintptr_t(filterBreak), sizeof filterBreak},
    {uintptr_t(keystatus), sizeof keystatus},
    {uintptr_t(keyBuffer), sizeof keyBuffer},
    {uintptr_t(keyModBuffer), sizeof keyModBuffer},
    {uintptr_t(&bufHead), sizeof bufHead},
    {uintptr_t(__start_key_handler_code),
     uint32_t(__stop_key_handler_code - __start_key_handler_code)},
};

void keyInstall() {
    for (const DPMI_REGION& r : kLocked)
        dpmiLockRegion(reinterpret_cast<const void*>(r.linear), r.size);
    for (int i = 0; i < 256; i++) filterMake[i] = filterBreak[i] = 0;
    // E0 2A and E0 36 are shifts the keyboard itself sends around some extended keys, not presses
    // of a Shift key.
    filterMake[0xAA] = filterMake[0xB6] = 1;
    // Pause and Break send their release right behind the press; ignoring it leaves keystatus set
    // for the program to see.
    filterBreak[0xAA] = filterBreak[0xB6] = filterBreak[0xC5] = filterBreak[0xC6] = 1;
    oldKeyHandler = pcGetVect(0x09);
    // Hooked last, once the memory is locked and the filters are filled, since a key may arrive at
    // once.
    pcSetVect(0x09, KeyHandler);
    std::atexit(keyRemove);
    // Scripted input names keys as this table does, and holds a tap until its codes are taken.
    scriptSetKeyNames(ScanToText, kScanTextCount, ScanToAscii, ScanToAsciiShifted);
    scriptSetKeyQueue(KeysQueued);
}

void keyRemove() {
    // Makes a second call do nothing, as when the program calls this itself and atexit calls it
    // again.
    if (!oldKeyHandler) return;
    // The old handler goes back before the unlocking, so KeyHandler does not run from unlocked
    // memory.
    pcSetVect(0x09, oldKeyHandler);
    for (const DPMI_REGION& r : kLocked)
        dpmiUnlockRegion(reinterpret_cast<const void*>(r.linear), r.size);
    oldKeyHandler = nullptr;
}

uint8_t keyGet() {
    // Returns 0 at once on an empty queue and leaves lastMods as the previous key set it.
    if (bufHead == bufTail) return 0;
    const uint8_t code = keyBuffer[bufTail];
    lastMods = keyModBuffer[bufTail];
    bufTail = (bufTail + 1) & 0xFF;
    return code;
}

uint8_t keyModifiers() {
    return lastMods;
}

void keyFlushStream() {
    // Drops the unread keys only; keystatus and lastMods stay as they are.
    bufTail = bufHead;
}
