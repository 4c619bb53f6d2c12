// What the notes, timer, to-do and project-browser cards draw inside their frames. Only the
// project browser has a back side.
import type { CardFaces } from '../../document/cardKinds.ts';
import { NotesBody, NotesExtra } from './notes/NotesCard.tsx';
import { ProjectBrowserBack } from './projects/ProjectBrowserBack.tsx';
import { ProjectBrowserBody, ProjectBrowserExtra, ProjectBrowserTitle } from './projects/ProjectBrowser.tsx';
import { TimerBody } from './timer/TimerCard.tsx';
import { TodoBody, TodoExtra } from './todo/TodoCard.tsx';

export const notesFaces: CardFaces = { body: NotesBody, extra: NotesExtra };
export const timerFaces: CardFaces = { body: TimerBody };
export const todoFaces: CardFaces = { body: TodoBody, extra: TodoExtra };
export const projectBrowserFaces: CardFaces = {
  body: ProjectBrowserBody,
  back: ProjectBrowserBack,
  title: ProjectBrowserTitle,
  extra: ProjectBrowserExtra,
};
