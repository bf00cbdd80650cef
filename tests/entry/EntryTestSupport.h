#pragma once
// Shared by the package tests: a temporary folder of the program's own, the files of a
// folder by their names below it and the shape of XML files.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

// Gives the whole test program its own TMP, so the temporary driver folders of test
// programs running side by side never meet. Register it once per program.
class OwnTempEnvironment : public ::testing::Environment
{
public:
    explicit OwnTempEnvironment(const wchar_t* name) : m_name(name) {}
    void SetUp() override { m_folder.reset(new ScopedTempFolder(m_name)); }
    void TearDown() override { m_folder.reset(); }

private:
    std::wstring m_name;
    std::unique_ptr<ScopedTempFolder> m_folder;
};

// The current TMP folder + "PreconfigDrv\".
std::wstring TempDriverFolder();
// The files below folder (ending in a backslash), named relative to it.
std::set<std::wstring> RelativeFiles(const std::wstring& folder);
// Writes a file, making its folders first.
void WriteTreeFile(const std::wstring& path, const std::string& bytes);

// The root element of an XML file with its attributes in document order and its child
// elements, "Name[a=1,b=2](Child,Child)"; "(no file)" when the file is missing and
// "(unreadable)" when it does not parse.
std::wstring FileShape(const std::wstring& path);
