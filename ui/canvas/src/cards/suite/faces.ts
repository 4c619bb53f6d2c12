// What the memory, vault, knowledge and dictation cards draw inside their frames.
export { memoryFaces } from './MemoryCard.tsx';
export { vaultFaces } from './VaultCard.tsx';
export { knowledgeFaces } from './KnowledgeCard.tsx';
export { dictationFaces } from './DictationCard.tsx';
