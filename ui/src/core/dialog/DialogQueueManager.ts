import { TaskManager, type Task } from '@/core/task/TaskManager'

/** Dialogs queue here so that they appear one after another, never on top of each other. */
export class DialogQueueManager {
  private static instance: DialogQueueManager | undefined
  private readonly tasks = new TaskManager()

  static getInstance(): DialogQueueManager {
    DialogQueueManager.instance ??= new DialogQueueManager()
    return DialogQueueManager.instance
  }

  /** The task calls `complete` when its dialog has closed (at once when it shows nothing). */
  require(task: Task): number {
    return this.tasks.addTask(task)
  }
}
