/*
 * Turns SDL key presses into the 16-bit keys a PC BIOS hands to a program, and into commands for
 * the host itself. A BIOS key takes its scan code from the key's position, and its character from
 * the keycode and the modifiers. No state is kept between presses: a result depends on the
 * arguments alone. Right Ctrl divides the two uses, but biosKey counts it as an ordinary Ctrl, so
 * a caller has to ask hostModifier or hostKey before passing a key on.
 */
#include "host/window/keyboard.h"

#include <SDL.h>

namespace host {

namespace {

// PC keyboard scan codes (set 1, as int 16h reports them) by USB usage, which is what
// an SDL scancode is. 0: nothing reaches the BIOS buffer.
uint8_t scanCode(int sc) {
    // In alphabetical order, as SDL numbers the letters, while the codes themselves follow the
    // rows of the keyboard: Q is index 16 and gives 0x10.
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
    // SDL places 0 after 9, as the PC codes do, so one offset serves the whole row: 1 gives 0x02
    // and 0 gives 0x0B.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(0x02 + sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return uint8_t(0x3B + sc - SDL_SCANCODE_F1);
    switch (sc) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_F11: return 0x85;
    case SDL_SCANCODE_F12: return 0x86;
    // The cursor block shares its codes with the keypad; what tells them apart in the BIOS key is
    // the character that biosKey adds.
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    default: return 0;
    }
}

// The character a US keyboard gives for a printable key, shifted or not.
char shifted(char c) {
    // Paired by position with the string below, so the two must stay equally long and in the same
    // order: '2' at index 1 gives '@'. A character not listed comes back unchanged.
    static const char from[] = "1234567890-=[]\\;',./`";
    static const char to[] = "!@#$%^&*()_+{}|:\"<>?~";
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    for (int i = 0; from[i]; ++i)
        if (from[i] == c) return to[i];
    return c;
}

} // namespace

uint16_t biosKey(int sc, int sym, unsigned mod) {
    const uint8_t scan = scanCode(sc);
    if (!scan) return 0;
    const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    const bool caps = mod & KMOD_CAPS, num = mod & KMOD_NUM;
    uint8_t ascii = 0;
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD) {
        // The keypad's digits when Num Lock is on (and Shift does not undo it).
        static const char keypad[] = "1234567890.";
        // Exactly one of Num Lock and Shift gives the digit; with both or neither the character
        // stays 0, as for a cursor key. Keypad 7 is thus 0x4737 or 0x4700. The string follows
        // SDL's order, with 0 after 9.
        if (num != shift) ascii = uint8_t(keypad[sc - SDL_SCANCODE_KP_1]);
    } else {
        switch (sc) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: ascii = ctrl ? 0x0A : 0x0D; break;
        case SDL_SCANCODE_ESCAPE: ascii = 0x1B; break;
        case SDL_SCANCODE_BACKSPACE: ascii = ctrl ? 0x7F : 0x08; break;
        case SDL_SCANCODE_TAB: ascii = shift ? 0 : 0x09; break;
        // The keypad operators need cases of their own: their SDL keycodes lie outside the
        // printable range tested below.
        case SDL_SCANCODE_KP_DIVIDE: ascii = '/'; break;
        case SDL_SCANCODE_KP_MULTIPLY: ascii = '*'; break;
        case SDL_SCANCODE_KP_MINUS: ascii = '-'; break;
        case SDL_SCANCODE_KP_PLUS: ascii = '+'; break;
        default:
            // The keycode follows the host's layout, the scan code does not: a German Z sits where
            // the US has Y and gives 0x157A. Arrows and function keys have keycodes far above this
            // range and keep character 0.
            if (sym >= 0x20 && sym < 0x7F) {
                char c = char(sym);
                // Caps Lock acts on letters alone, and Shift reverses it, so both together give a
                // small letter.
                const bool letter = c >= 'a' && c <= 'z';
                // Ctrl with a letter gives control codes 1 to 26, whatever Shift and Caps Lock
                // say: Ctrl+C becomes 3, and the key 0x2E03.
                if (ctrl && letter)
                    c = char(c - 'a' + 1);
                else if (letter ? shift != caps : shift)
                    c = shifted(c);
                ascii = uint8_t(c);
            }
        }
    }
    if (alt) ascii = 0; // Alt combinations carry the scan code alone
    return uint16_t(scan << 8 | ascii);
}

bool hostModifier(unsigned mod) { return mod & KMOD_RCTRL; }

HostKey hostKey(int sc, unsigned mod) {
    // Taken without Right Ctrl, with either Alt. When Right Ctrl is held as well, the switch below
    // gives the same answer.
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) && !hostModifier(mod))
        return HostKey::Fullscreen;
    if (!hostModifier(mod)) return HostKey::None;
    switch (sc) {
    case SDL_SCANCODE_F:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return HostKey::Fullscreen;
    case SDL_SCANCODE_P:
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_SPACE: return HostKey::Pause;
    case SDL_SCANCODE_N:
    case SDL_SCANCODE_PERIOD: return HostKey::Step;
    case SDL_SCANCODE_S:
    case SDL_SCANCODE_PRINTSCREEN: return HostKey::Screenshot;
    case SDL_SCANCODE_R: return HostKey::RasterBars;
    case SDL_SCANCODE_B: return HostKey::Blend;
    case SDL_SCANCODE_M: return HostKey::Mute;
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
    case SDL_SCANCODE_UP: return HostKey::VolumeUp;
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_DOWN: return HostKey::VolumeDown;
    case SDL_SCANCODE_Q:
    case SDL_SCANCODE_ESCAPE: return HostKey::Quit;
    default: return HostKey::None;
    }
}

} // namespace host
