#include "EntryTestSupport.h"

#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"

#include <windows.h>

namespace {

void Collect(const std::wstring& folder, const std::wstring& rel, std::set<std::wstring>& files)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + rel + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Collect(folder, rel + name + L"\\", files);
        else
            files.insert(rel + name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString(), s.GetLength());
}

std::wstring Shape(IXMLDOMNode* node)
{
    std::wstring out = Text(GetNodeName(node));
    CComPtr<IXMLDOMNamedNodeMap> attributes(GetAttributes(node));
    std::wstring list;
    for (CComPtr<IXMLDOMNode> a(NextAttributeNode(attributes)); a; a.Attach(NextAttributeNode(attributes)))
        list += (list.empty() ? L"" : L",") + Text(GetNodeName(a)) + L"=" + Text(GetAttributeValue(a));
    if (!list.empty())
        out += L"[" + list + L"]";
    CComPtr<IXMLDOMNodeList> children(SelectNodesF(node, L"./*"));
    std::wstring inner;
    for (long i = 0; i < GetListLength(children); ++i) {
        CComPtr<IXMLDOMNode> child(GetListItem(children, i));
        inner += (inner.empty() ? L"" : L",") + Shape(child);
    }
    if (!inner.empty())
        out += L"(" + inner + L")";
    return out;
}

}   // namespace

std::wstring FileShape(const std::wstring& path)
{
    if (!FileExists(path))
        return L"(no file)";
    ComScope com(COINIT_APARTMENTTHREADED);
    CDomParser doc;
    doc.SetFilePath(path.c_str());
    doc.Open();
    CComPtr<IXMLDOMElement> root(doc.GetDocumentElement());
    return root ? Shape(root) : L"(unreadable)";
}

std::wstring TempDriverFolder()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    return std::wstring(tmp) + L"PreconfigDrv\\";
}

std::set<std::wstring> RelativeFiles(const std::wstring& folder)
{
    std::set<std::wstring> files;
    Collect(folder, L"", files);
    return files;
}

void WriteTreeFile(const std::wstring& path, const std::string& bytes)
{
    for (size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1))
        CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(path, bytes)) << WideToUtf8(path);
}
