#pragma once
// The writer of the comparison dumps: one line per differing field into the caller's
// buffer, the other DEVMODE's value first. A line is written only while the room left is
// above its threshold and holds it whole; else a "." stands for it while the room is
// above 2, and then nothing. The text is always terminated.
#include <windows.h>

#include <cstddef>

class CDumpWriter
{
public:
    // Writes the empty text; a cchOut of 0 gets nothing at all.
    CDumpWriter(WCHAR* pszOut, unsigned int cchOut);

    // "%s: %d (0x%x) -> %d (0x%x)\n" with both values widened to 32 bits by the caller.
    void Number(const wchar_t* pszName, unsigned int nOther, unsigned int nOwn);
    // "%s: %s -> %s\n" with each text up to its NUL, never past cchField characters.
    void Text(const wchar_t* pszName, const WCHAR* pOther, const WCHAR* pOwn, size_t cchField);
    // "%s: binary differs\n": the name only, never the values.
    void Binary(const wchar_t* pszName);

    // The WCHARs written, terminator not counted.
    unsigned int Written() const { return m_cchOut - m_cchRoom; }
    // The WCHARs left.
    unsigned int Room() const { return m_cchRoom; }

    static const unsigned int kTextLimit = 512;
    static const unsigned int kLineLimit = 128;

private:
    void Put(const wchar_t* pszLine, int cchLine, unsigned int nLimit);

    WCHAR* m_pszOut;
    unsigned int m_cchOut;
    unsigned int m_cchRoom;
};

// Two text fields of cchField characters compared as texts: up to the first difference
// or a NUL that both hold.
bool TextFieldsDiffer(const WCHAR* pA, const WCHAR* pB, size_t cchField);
