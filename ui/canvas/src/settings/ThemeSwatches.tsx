// The accent themes as round swatches, each split between its board colour and its preview.
import { swatchBackground, themes } from '../look/themes.ts';

export function ThemeSwatches({ chosen, onChoose }: { chosen: string; onChoose(themeId: string): void }) {
  return (
    <div className="theme-swatches">
      {themes.map((theme) => (
        <button
          key={theme.id}
          type="button"
          className={theme.id === chosen ? 'theme-swatch chosen' : 'theme-swatch'}
          title={theme.name}
          aria-label={theme.name}
          aria-pressed={theme.id === chosen}
          style={{
            background: `linear-gradient(135deg, ${swatchBackground(theme)} 50%, ${theme.preview} 50%)`,
            ['--ring' as string]: theme.preview,
          }}
          onClick={() => onChoose(theme.id)}
        />
      ))}
    </div>
  );
}
