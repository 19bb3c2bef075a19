#pragma once
// What one process keeps between two runs of the application object: the shared objects of
// the shell, the tabs and the stores behind them. A test that starts the client afresh (or
// starts it again, as a new process would) forgets all of it first.
namespace netphone::test {

void forgetAppProcessState();

}  // namespace netphone::test
