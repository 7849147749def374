#pragma once
// Singletons are deleted at process exit, last created first: each class
// registers its DeleteInstance once, on its first creation.

using tExitHandler = void (*)();

void RegisterExitHandler(tExitHandler Handler);
