const scopes = [
  { value: 'global', label: 'Global', tip: 'Available to all projects in RAG search' },
  { value: 'isolated', label: 'Isolated', tip: 'Only returned when searching from the matching project' },
];

export function ScopeSelector({ value, onChange }: { value: string; onChange: (scope: string) => void }) {
  return (
    <div className="scope-selector">
      {scopes.map((scope) => (
        <button
          key={scope.value}
          type="button"
          title={scope.tip}
          className={scope.value === value ? 'active' : undefined}
          onClick={() => onChange(scope.value)}
        >
          {scope.label}
        </button>
      ))}
    </div>
  );
}
