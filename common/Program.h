#pragma once
// Which of the two programs is running. The settings object and the about box differ
// between them: the program that creates them says which it is.
enum class Program {
    Server,
    Client,
};
