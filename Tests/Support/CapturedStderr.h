#pragma once

// Sends what the process writes to standard error into a temporary file for
// the length of a scope; Text() ends the capture and returns what came.

#include <cstdio>
#include <string>

#include <unistd.h>

class CapturedStderr final
{
public:
    CapturedStderr() : file (std::tmpfile()), saved (::dup (STDERR_FILENO))
    {
        std::fflush (stderr);
        if (file != nullptr)
            ::dup2 (::fileno (file), STDERR_FILENO);
    }

    ~CapturedStderr()
    {
        Text();
        if (file != nullptr)
            std::fclose (file);
    }

    CapturedStderr (const CapturedStderr&) = delete;
    CapturedStderr& operator= (const CapturedStderr&) = delete;

    const std::string& Text()
    {
        if (saved >= 0)
        {
            std::fflush (stderr);
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
            saved = -1;
            if (file != nullptr)
            {
                std::rewind (file);
                char chunk[512];
                for (size_t got; (got = std::fread (chunk, 1, sizeof chunk, file)) > 0;)
                    text.append (chunk, got);
            }
        }
        return text;
    }

private:
    std::FILE* file;
    int saved;
    std::string text;
};
