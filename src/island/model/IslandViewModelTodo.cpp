/*
 * Runs the one-argument setTodoTasks inside the given animation.
 */
#include "island/model/IslandViewModel.h"

void IslandViewModel::setTodoTasks(TodoTaskList tasks, const Animation &animation)
{
    withAnimation(animation, [&] { setTodoTasks(std::move(tasks)); });
}
